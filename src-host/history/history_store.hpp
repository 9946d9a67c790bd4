#pragma once
// The SQL of the history's host work, every statement in one place: reading
// any kept version, packing versions in the background, removing old ones
// (retention, "remove older", an expired Trash) and measuring their space.
//
// Why this SQL lives in the host and not in ui/data/: packing and retention
// run whatever the page shows, over every note's versions, and a packed
// version is read by unpacking a chain of them (version_pack.hpp), which
// the page cannot do. The rows are those of note_version, note_trash and
// history_setting (app/app_migrations.cpp); the triggers write versions
// plain, and this store alone turns them packed and back.
//
// Every write is a short transaction (BEGIN IMMEDIATE) that leaves each
// version readable: a version's plain text is replaced by its packed form in
// the same statement that checks it is still plain, and removing a version
// re-encodes the version packed against it in the same transaction, so a
// kill at any moment loses nothing.
//
// Not thread-safe: one store, one connection, one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace lumra::database {
class Connection;
}

namespace lumra::history {

// Runs the function it is given, on some thread, and returns once it ran.
using WriteRunner = std::function<void(const std::function<void()>&)>;

inline constexpr std::int64_t kDefaultKeepAllDays = 30;
inline constexpr std::int64_t kDefaultTrashDays = 30;

struct VersionText {
  std::string title;
  std::string content;
};

struct HistoryUsage {
  std::int64_t history_bytes = 0;  // kept texts of notes in the library, as stored
  std::int64_t trash_bytes = 0;    // all texts of notes in the Trash, as stored
  std::int64_t versions = 0;       // kept versions of notes in the library
  std::int64_t trash_notes = 0;
};

struct Candidates {
  std::vector<std::int64_t> ids;  // plain versions that are not their note's newest, by note then id
  std::int64_t through = 0;       // the highest version id when they were listed
};

class HistoryStore {
 public:
  explicit HistoryStore(database::Connection& connection);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Any version, packed or not, read in one read transaction. "no such
  // version" when there is none.
  Result<VersionText> version(std::int64_t id);

  Result<HistoryUsage> usage();

  // The versions to pack among the notes that got a version after `after`
  // (0: every note); `through` is where the next call starts.
  Result<Candidates> plain_versions(std::int64_t after);
  // Packs these versions in one transaction; how many it packed (a version
  // that is already packed, gone, or its note's newest is left alone).
  Result<std::int64_t> pack(std::span<const std::int64_t> ids);

  // Removes these versions in one transaction, never a note's newest; how
  // many it removed.
  Result<std::int64_t> remove(std::span<const std::int64_t> ids);
  // Versions replaced before `before` (an SQLite date and time, already
  // checked), never a note's newest, by note, oldest first.
  Result<std::vector<std::int64_t>> versions_before(std::string_view before);
  // Notes with a version replaced before `cutoff` (seconds since the epoch).
  Result<std::vector<std::int64_t>> notes_with_versions_before(std::int64_t cutoff);
  // Every version of the note with its date, oldest first: the retention's
  // input.
  struct Dated {
    std::int64_t id;
    std::int64_t replaced;
  };
  Result<std::vector<Dated>> dated_versions(std::int64_t note);

  // Trash entries deleted before `cutoff`, and the removal of one (with its
  // versions, unless the note is back): how many versions went.
  Result<std::vector<std::int64_t>> trash_entries_before(std::int64_t cutoff);
  Result<std::int64_t> empty_trash_entry(std::int64_t note, std::int64_t cutoff);

  // Takes the words of up to `notes` trashed notes out of the search index
  // in one transaction; how many it took (0: none wait).
  Result<std::int64_t> forget_in_search(std::int64_t notes);
  // Gives up to 64 free pages back to the file system in one transaction,
  // when the file's auto_vacuum is incremental; how many it gave.
  Result<std::int64_t> release_free_pages();
  // How many trashed notes wait to leave the search index.
  Result<std::int64_t> waiting_in_search();

  // Runs each write transaction (the part that holds the write lock)
  // through `runner`, which must call its argument before it returns: the
  // background work runs them on a thread at normal priority, so that its
  // own thread, at idle priority, never holds the lock a save waits for
  // while it waits for the processor.
  void run_writes_with(WriteRunner runner);

  // A history_setting value, or `fallback` when the row is missing.
  Result<std::int64_t> setting(std::string_view name, std::int64_t fallback);

  // SQLite's normal form of a date and time ("2026-01-31 12:00:00"), or
  // nothing when SQLite does not read `text` as one.
  Result<std::optional<std::string>> normal_date(std::string_view text);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lumra::history
