#pragma once
// The SQL of the host's whole-library work, every statement in one place:
// the export's read of the library and the import's writes, and what later
// jobs over the whole library (the sync folder) add.
//
// Why SQL lives here and not in ui/data/ beside the page's: this work reads
// or writes every note at once, and a library must not cross the bridge (it
// may hold gigabytes, more than one answer may carry, and an import must be
// one transaction free of the page's per-statement time budget). So the host
// owns these few statements over the note tables (folders, note,
// note_search, note_search_deferred), runs them on a connection of its own,
// and the page only asks and hears progress. The schema is the app's
// migrations (app/app_migrations.cpp); the search index stays exact through
// their triggers, except while an import holds the deferral marker, and
// then the import indexes its notes itself before it commits.
//
// Not thread-safe: one job, one connection, one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace lumra::database {
class Connection;
}

namespace lumra::library {

struct JobControl;

struct FolderRecord {
  std::int64_t id = 0;
  std::string name;  // a nested folder's whole path, "a/b/c"
  std::optional<std::int64_t> parent;
};

// A note as it is written to a file. The views last for the call they are
// passed to.
struct NoteFileRecord {
  std::string_view title;
  std::string_view content;
  std::int64_t created = 0;     // seconds since the Unix epoch
  std::string_view extension;  // as stored; empty when none was (".md")
};

// One moment of the library: a read transaction from the first read to the
// end of the object's life, so what is read is consistent whatever the page
// writes meanwhile.
class LibrarySnapshot {
 public:
  explicit LibrarySnapshot(database::Connection& connection);
  ~LibrarySnapshot();
  LibrarySnapshot(const LibrarySnapshot&) = delete;
  LibrarySnapshot& operator=(const LibrarySnapshot&) = delete;

  Result<void> begin();
  // Every folder, oldest first.
  Result<std::vector<FolderRecord>> folders();
  Result<std::size_t> note_count();
  // Calls `visit` with each note of `folder`, oldest first, until it answers
  // false or fails.
  Result<void> notes_of(std::int64_t folder, const std::function<Result<bool>(const NoteFileRecord&)>& visit);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The notes one import added, as the range of their ids (0 and 0 when none).
// The range is exact: note ids come from AUTOINCREMENT, so inside the
// import's one write transaction they rise with each note added, every id
// before it is lower and every later one (a note made afterwards) higher.
// A restore from the Trash gives a note back its own id, so the range keeps
// holding only the import's notes.
struct AddedNotes {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// One import: a write transaction (rolled back unless committed) in which
// the search index leaves new notes out until index_added_notes(). The
// page's writes wait for it to end.
class LibraryImport {
 public:
  explicit LibraryImport(database::Connection& connection);
  ~LibraryImport();
  LibraryImport(const LibraryImport&) = delete;
  LibraryImport& operator=(const LibraryImport&) = delete;

  Result<void> begin();
  // The folder of that whole name, if there is one.
  Result<std::optional<std::int64_t>> find_folder(std::string_view name);
  Result<std::int64_t> add_folder(std::string_view name, std::optional<std::int64_t> parent);
  // Adds the note unless its folder holds one of the same title and text;
  // whether it was added. `extension` ".md" is stored as none. The note's
  // text is marked as imported (note.change_reason).
  Result<bool> add_note(std::string_view title, std::string_view content, std::int64_t created,
                        std::int64_t folder, std::string_view extension);
  // Indexes the notes added so far in one pass: false when the job was
  // cancelled meanwhile (the transaction is then only fit to roll back).
  Result<bool> index_added_notes(const JobControl& control);
  Result<void> commit();
  AddedNotes added_notes() const;
  // Rows the statements above visited by scanning a table rather than by an
  // index.
  std::int64_t scan_steps() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lumra::library
