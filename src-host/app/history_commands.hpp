#pragma once
// The "history" command group over the loaded "sqlite:app.db", and the
// background upkeep of the note versions it reads (history/):
//   version       {id}     -> {title, content}: any kept version, packed or not
//   usage         {}       -> {history_bytes, trash_bytes, versions, trash_notes, removed}
//   remove_older  {before} -> {removed}: versions replaced before that date
//                             and time, never a note's newest
// `removed` in usage counts the versions removed for good since the host
// started (retention, expired Trash entries, remove_older); each removal is
// also published as a "history-removed" event {removed, total}, so the
// page can count it towards its VACUUM.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "bridge/command.hpp"
#include "bridge/event_hub.hpp"
#include "database/progress.hpp"
#include "database/service.hpp"
#include "history/history_upkeep.hpp"

namespace lumra::app {

inline constexpr std::string_view kHistoryRemovedEvent = "history-removed";

// Owns the upkeep; started by every load of app.db. Thread-safe.
class HistoryKeeper {
 public:
  HistoryKeeper(std::shared_ptr<database::Service> databases, std::shared_ptr<bridge::EventHub> events,
                database::ProgressSink progress, history::UpkeepSettings settings = {});
  ~HistoryKeeper();
  HistoryKeeper(const HistoryKeeper&) = delete;
  HistoryKeeper& operator=(const HistoryKeeper&) = delete;

  void loaded(std::string_view url);
  void stop();
  void join();

  void count_removed(std::int64_t removed);
  std::int64_t removed() const { return removed_; }
  database::Service& databases() { return *databases_; }

 private:
  std::shared_ptr<database::Service> databases_;
  std::shared_ptr<bridge::EventHub> events_;
  std::atomic<std::int64_t> removed_ = 0;
  std::unique_ptr<history::HistoryUpkeep> upkeep_;
};

bridge::CommandGroup history_commands(HistoryKeeper& keeper);

}  // namespace lumra::app
