#pragma once
// The SQL of the sync folder's engine, every statement in one place: its own
// tables (sync_setting, sync_outbox, sync_file, sync_conflict, note_uid; see
// the migration "sync_folder_with_note_ids") and its writes to the note
// tables for changes that came from the folder.
//
// Why this SQL lives in the host and not in ui/data/: the engine runs
// whatever screen the page shows (and with no page at all in the devhost),
// it must apply a change from outside in the same transaction as its own
// bookkeeping, and the folder's files must never cross the bridge. The page
// keeps its own statements; it reaches the engine through the "sync"
// commands only.
//
// Writers with a reason set it with the text and count it in change_count,
// so the history triggers keep the text before ('changed outside',
// 'merged'); a deletion is a plain DELETE that the triggers move to the
// Trash. Not thread-safe: one store, one connection, one thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace lumra::database {
class Connection;
}

namespace lumra::sync {

struct SyncSetting {
  std::string folder;
  bool paused = false;
  std::optional<std::string> last_out;
  std::optional<std::string> last_in;
};

struct OutboxEntry {
  std::int64_t seq = 0;
  std::int64_t note_id = 0;
};

struct NoteRow {
  std::int64_t id = 0;
  std::string title;
  std::string content;
  std::int64_t folder_id = 0;
  std::string extension;  // empty: ".md"
  std::string uid;
};

// A note's file as last synced.
struct FileRow {
  std::int64_t note_id = 0;
  std::string path;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  std::string hash;
  std::optional<std::string> base;  // the text both sides had; none: never agreed
};

struct FolderRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::int64_t> parent;
};

struct ConflictRow {
  std::int64_t note_id = 0;
  std::string theirs;
  std::string label;
  std::optional<std::string> copy_path;
};

struct NoteUid {
  std::int64_t note_id = 0;
  bool in_library = false;  // false: the note is in the Trash
};

class SyncStore {
 public:
  explicit SyncStore(database::Connection& connection);
  ~SyncStore();
  SyncStore(const SyncStore&) = delete;
  SyncStore& operator=(const SyncStore&) = delete;

  // BEGIN IMMEDIATE ... COMMIT (rolled back when not committed).
  Result<void> begin();
  Result<void> commit();
  void rollback();

  Result<std::optional<SyncSetting>> setting();
  // Sets the folder; another folder than before forgets what was synced.
  Result<void> set_folder(const std::string& folder);
  Result<void> set_paused(bool paused);
  // Off: the folder and every row of the sync's tables go.
  Result<void> forget();
  Result<void> stamp_out();
  Result<void> stamp_in();

  // Every note without a file, to be written out.
  Result<void> queue_unwritten();
  Result<void> queue_out(std::int64_t note_id);
  Result<void> unqueue(std::int64_t note_id);
  Result<std::vector<OutboxEntry>> outbox(std::int64_t limit);
  Result<std::int64_t> outbox_size();
  // Clears the entry unless the note changed again since (a newer seq).
  Result<void> clear_out(const OutboxEntry& entry);

  Result<std::optional<NoteRow>> note(std::int64_t id);
  // The unsaved draft, when it differs from the saved text.
  Result<std::optional<std::string>> draft(std::int64_t id);
  Result<std::optional<NoteUid>> note_of_uid(const std::string& uid);
  // The ids of the note's newest `limit` kept versions, newest first.
  Result<std::vector<std::int64_t>> version_ids(std::int64_t note_id, std::int64_t limit);
  Result<std::vector<FolderRow>> folders();
  Result<std::int64_t> note_count();

  Result<std::optional<FileRow>> file_of(std::int64_t note_id);
  Result<std::optional<FileRow>> file_at(const std::string& path);
  Result<std::vector<FileRow>> files();  // without their base
  Result<std::int64_t> file_count();
  Result<void> put_file(const FileRow& row);
  Result<void> drop_file(std::int64_t note_id);

  // A note of `folder_id` titled `title` that has no file yet (the first
  // merge of a folder that already held notes).
  Result<std::optional<NoteRow>> unsynced_note(std::int64_t folder_id, const std::string& title);

  Result<std::int64_t> add_folder(const std::string& name, std::optional<std::int64_t> parent);
  Result<std::int64_t> add_note(const std::string& title, const std::string& content, std::int64_t folder_id,
                                const std::string& extension, const std::optional<std::string>& uid);
  // The text, with the reason ('changed outside', 'merged').
  Result<void> set_text(std::int64_t id, const std::string& content, std::string_view reason);
  // The note takes the id its file carries (another machine gave it first).
  Result<void> adopt_uid(std::int64_t id, const std::string& uid);
  Result<void> place_note(std::int64_t id, const std::string& title, std::int64_t folder_id,
                          const std::string& extension);
  Result<void> drop_draft(std::int64_t id);
  // To the Trash, by the history triggers.
  Result<void> delete_note(std::int64_t id);

  Result<std::optional<ConflictRow>> conflict(std::int64_t note_id);
  Result<std::vector<std::int64_t>> conflict_ids();
  Result<void> put_conflict(const ConflictRow& row);
  Result<void> drop_conflict(std::int64_t note_id);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lumra::sync
