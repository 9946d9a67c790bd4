#pragma once
// The sync folder's engine, one step at a time: it keeps a folder of
// Markdown files (one per note, the export's layout and names, each file
// carrying the note's id in an identity line) and the library in step both
// ways.
//
// Out: triggers queue every changed note in sync_outbox whoever changed it;
// each step writes a few queued notes atomically (atomic_write), renaming the
// file when the note's title or folder changed, removing it when the note
// went to the Trash. A file changed outside since we last read it is never
// replaced: it is read as a change from outside first.
//
// In: inotify on every directory, a scan of stat data every kScanEvery (or
// kScanEveryWatched beside inotify) as a fallback, and a reconcile at start; a changed path is read once it has been
// stable for kSettleTime (stable_files), unless its stat data is what we
// last wrote or read (echo suppression: sync_file's row and the echo log).
// A file whose note did not change since the last sync replaces the note's
// text ('changed outside'); when both changed, the three sides are merged
// line by line ('merged') or, when edits overlap or the note has an unsaved
// draft, the note is marked as a conflict (sync_conflict keeps their text;
// neither text is overwritten). An engine's conflict copy marks its
// original's note the same way. A new file is a new note (the folder of its
// directory, made when missing); a renamed or moved file (the same id in
// another path) renames or moves its note; a removed file moves the note to
// the Trash, unless too many vanish at once (vanish_guard: the sync then
// asks) or the folder itself is gone ("missing": nothing is deleted, and the
// sync resumes when it is back).
//
// Everything in the folder is untrusted: paths are reached through SyncRoot
// (no link followed), files over the import's size limit or not UTF-8 are
// skipped with a logged reason. Each step's database work is one short
// transaction. Not thread-safe: SyncEngine runs it on a thread of its own.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "database/progress.hpp"
#include "sync/echo_log.hpp"
#include "sync/stable_files.hpp"
#include "sync/sync_paths.hpp"
#include "sync/sync_store.hpp"

namespace lumra::database {
class Connection;
}

namespace lumra::sync {

// The fallback scan of stat data: often without a watcher, rarely beside
// one (which tells of nearly everything; a lost event queue scans at once).
inline constexpr std::chrono::seconds kScanEvery{30};
inline constexpr std::chrono::seconds kScanEveryWatched{300};
// Notes written per step, so commands and the page's saves wait one step.
inline constexpr std::int64_t kNotesPerStep = 64;

// What the worker tells its owner.
struct SyncListener {
  std::function<void(const nlohmann::json& status)> status;
  std::function<void(const nlohmann::json& changes)> notes_changed;
  database::ProgressSink progress;
};

// Why a folder may not be the sync folder, as the page names it.
enum class Refusal { inside_data_folder, contains_data_folder, unusable };
std::string_view wire_name(Refusal refusal);

class SyncWorker {
 public:
  using Clock = std::chrono::steady_clock;

  SyncWorker(database::Connection& connection, std::filesystem::path data_folder, SyncListener listener);
  ~SyncWorker();
  SyncWorker(const SyncWorker&) = delete;
  SyncWorker& operator=(const SyncWorker&) = delete;

  // Takes up the folder app.db names (after a restart).
  Result<void> open();
  // One round: the folder's health, changes out, changes in. True when more
  // work waits (call again soon).
  bool step(Clock::time_point now);

  // The commands. Each answers the status (or what the contract says).
  Result<nlohmann::json> choose(const std::filesystem::path& folder);
  Result<nlohmann::json> pause();
  Result<nlohmann::json> resume();
  Result<nlohmann::json> stop();
  Result<nlohmann::json> deletes(bool apply);
  Result<nlohmann::json> conflict(std::int64_t note_id);
  Result<nlohmann::json> resolve(std::int64_t note_id, const std::string& content);
  nlohmann::json status() const { return status_; }

 private:
  enum class State { off, filling, watching, paused, missing, asking };
  struct Pending;  // a path to look at
  struct Vanished {
    std::int64_t note_id;
    std::string path;
  };

  Result<void> attach(bool filling);
  void detach();
  void set_state(State state);
  void publish_status();
  Result<void> refresh_status();

  bool check_root(Clock::time_point now);
  void watch_tree(const std::string& relative);
  void read_events();
  void scan(Clock::time_point now, bool at_start);
  void settle(Clock::time_point now);
  Result<bool> write_out();
  Result<void> apply_in(const std::vector<std::string>& paths, const std::vector<Vanished>& vanished);
  Result<void> apply_file(const std::string& path, nlohmann::json& changed);
  Result<void> apply_copy(const std::string& path, const std::string& original, nlohmann::json& changed);
  Result<std::optional<std::string>> first_version(std::int64_t note_id, std::int64_t limit,
                                                   const std::function<bool(const std::string&)>& stop);
  Result<bool> had_since(std::int64_t note_id, const std::string& base, const std::string& text);
  Result<std::optional<std::string>> common_text(std::int64_t note_id, const std::string& ours,
                                                 const std::string& theirs);
  Result<void> apply_text(std::int64_t note_id, const std::string& ours, const std::optional<std::string>& base,
                          const std::string& theirs, const std::string& label, FileRow& row, bool& changed);
  Result<void> write_back_unless_same(std::int64_t note_id, const std::string& file_hash);
  Result<std::int64_t> folder_for(const std::string& directory, bool& made);
  std::map<std::int64_t, std::string> folder_directories(const std::vector<FolderRow>& folders);
  std::string claim_path(const std::string& directory, const std::string& title, const std::string& extension,
                         std::int64_t note_id, const std::set<std::string>& claimed);
  void remove_empty_folders(std::string directory);

  database::Connection& connection_;
  std::filesystem::path data_folder_;
  SyncListener listener_;
  SyncStore store_;
  State state_ = State::off;
  nlohmann::json status_;
  std::optional<SyncSetting> setting_;
  std::optional<SyncRoot> root_;
  int inotify_ = -1;
  std::unordered_map<int, std::string> watches_;  // descriptor -> directory
  EchoLog echoes_;
  StableFiles stable_;
  std::set<std::string> candidates_;
  std::map<std::string, Clock::time_point> missing_since_;
  std::vector<Vanished> asking_;
  Clock::time_point next_scan_{};
  Clock::time_point next_root_look_{};
  bool reconcile_ = false;
  bool filling_ = false;
  std::int64_t fill_total_ = 0;
  std::int64_t fill_done_ = 0;
  Clock::time_point fill_started_{};
  Clock::time_point fill_waits_until_{};
  Clock::time_point fill_reported_{};
};

}  // namespace lumra::sync
