#pragma once
// The "sync" command group, over the loaded "sqlite:app.db", and the engine
// that keeps the sync folder (sync/sync_engine.hpp):
//   status    {}                  -> the status object
//   choose    {language}          -> the status, {cancelled: true} or
//                                    {refused: "inside-data-folder" |
//                                    "contains-data-folder" | "unusable"}
//   pause, resume, stop {}        -> the status (stop forgets the folder;
//                                    its files stay)
//   deletes   {apply}             -> the status (answers the mass-delete
//                                    question)
//   conflict  {note_id}           -> {note_id, base, ours, theirs, theirs_label}
//   resolve   {note_id, content}  -> the status
// The status is {state, folder, last_out, last_in, conflicts, conflict_ids,
// asking}, published as a "sync-status" event whenever it changes; changes
// taken in from the folder are published as "notes-changed" {note_ids,
// removed_ids, folders_changed}.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/command.hpp"
#include "bridge/event_hub.hpp"
#include "database/progress.hpp"
#include "database/service.hpp"
#include "platform/folder_chooser.hpp"
#include "sync/sync_engine.hpp"

namespace lumra::app {

inline constexpr std::string_view kSyncStatusEvent = "sync-status";
inline constexpr std::string_view kNotesChangedEvent = "notes-changed";

// Owns the engine; started by every load of app.db. With `given_folder`
// (the devhost's --sync-folder), app.db is loaded at once and that folder
// synced as if chosen. Thread-safe.
class SyncKeeper {
 public:
  SyncKeeper(std::shared_ptr<database::Service> databases, std::shared_ptr<bridge::EventHub> events,
             database::ProgressSink progress, std::filesystem::path data_folder,
             std::optional<std::filesystem::path> given_folder = std::nullopt);
  ~SyncKeeper();
  SyncKeeper(const SyncKeeper&) = delete;
  SyncKeeper& operator=(const SyncKeeper&) = delete;

  void loaded(std::string_view url);
  void stop();
  void join();
  sync::SyncEngine& engine() { return *engine_; }

 private:
  std::unique_ptr<sync::SyncEngine> engine_;
};

bridge::CommandGroup sync_commands(SyncKeeper& keeper, std::shared_ptr<platform::FolderChooser> chooser);

}  // namespace lumra::app
