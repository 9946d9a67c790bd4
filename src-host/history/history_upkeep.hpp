#pragma once
// The history's background work on app.db: packs the versions the triggers
// wrote plain, applies the retention (at start and about daily) and empties
// the Trash of entries past their time, and takes trashed notes' words out
// of the search index (the delete triggers leave that for later). It runs on a thread of its own at
// idle priority, on a connection of its own, in short transactions with
// pauses between them, so the page's saves never wait more than one short
// step. Work that takes over a second is reported as progress.
//
// Thread-safe: start(), stop() and join() may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/result.hpp"
#include "database/progress.hpp"

namespace lumra::database {
class Connection;
}

namespace lumra::history {

struct UpkeepSettings {
  // Versions packed per transaction, and the pause after each.
  std::size_t versions_per_step = 4;
  std::chrono::milliseconds pause{5};
  // How often new versions are looked for, and the retention run.
  std::chrono::milliseconds look_every{std::chrono::seconds(10)};
  std::chrono::milliseconds retention_every{std::chrono::hours(24)};
  // How often trashed notes are looked for in the search index.
  std::chrono::milliseconds look_for_trashed{std::chrono::seconds(1)};
  // Long work is reported once it has run this long.
  std::chrono::milliseconds report_after{std::chrono::seconds(1)};
};

class HistoryUpkeep {
 public:
  using OpenConnection = std::function<Result<std::unique_ptr<database::Connection>>()>;
  // `removed` hears every count of versions removed for good (retention,
  // expired Trash entries).
  HistoryUpkeep(OpenConnection open, database::ProgressSink progress, std::function<void(std::int64_t)> removed,
                UpkeepSettings settings = {});
  ~HistoryUpkeep();
  HistoryUpkeep(const HistoryUpkeep&) = delete;
  HistoryUpkeep& operator=(const HistoryUpkeep&) = delete;

  // App.db was loaded: the first time, the work opens its connection and
  // starts with the retention and a whole packing pass; later, it runs the
  // retention again and goes on where it was.
  void start();
  // Ends the work after its current step (which commits or rolls back);
  // later starts do nothing.
  void stop();
  // Stops and waits for the thread to end.
  void join();

 private:
  void run();
  // Waits for `time` or a start or stop; false once stopped.
  bool wait(std::chrono::milliseconds time);
  bool stopping();

  OpenConnection open_;
  database::ProgressSink progress_;
  std::function<void(std::int64_t)> removed_;
  UpkeepSettings settings_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;
  bool restart_ = false;
  bool retention_asked_ = false;
  bool stopped_ = false;
  std::mutex join_mutex_;
  std::thread thread_;
};

}  // namespace lumra::history
