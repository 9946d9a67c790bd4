// The library's statements (see the header for why they live in the host).
// Each is prepared once per job on the job's own connection.

#include "library/library_store.hpp"

#include <sqlite3.h>

#include "database/connection.hpp"
#include "database/progress.hpp"
#include "database/statement.hpp"
#include "database/transaction.hpp"
#include "library/library_files.hpp"

namespace lumra::library {
namespace {

// The export's read.
constexpr std::string_view kBeginRead = "BEGIN";
constexpr std::string_view kEndRead = "COMMIT";
constexpr std::string_view kFolders = "SELECT id, name, parent_id FROM folders ORDER BY date_created, id";
constexpr std::string_view kNoteCount = "SELECT count(*) FROM note";
constexpr std::string_view kNotesOfFolder =
    "SELECT title, content, CAST(strftime('%s', date_created) AS INTEGER), file_extension "
    "FROM note WHERE folder_id = ?1 ORDER BY id";

// The import's writes. While note_search_deferred holds a row, the insert
// trigger leaves new notes out of the search index; the import indexes them
// in one INSERT ... SELECT at its end. FTS5 then tokenizes in one pass with
// a larger buffer of pending terms (its "hashsize", put back before the
// commit), which writes far fewer index segments to merge.
constexpr std::string_view kDeferIndexing = "INSERT INTO note_search_deferred (id) VALUES (1)";
constexpr std::string_view kEndDeferral = "DELETE FROM note_search_deferred";
constexpr std::string_view kLastNoteId = "SELECT coalesce(max(id), 0) FROM note";
constexpr std::string_view kFindFolder = "SELECT id FROM folders WHERE name = ?1";
constexpr std::string_view kAddFolder =
    "INSERT INTO folders (name, date_created, parent_id) VALUES (?1, datetime('now'), ?2)";
// The duplicate check looks up the folder's notes of that title by index, so
// a folder of 10,000 notes costs what a folder of ten does. The note's text
// is marked as imported: its history names the import as what made it.
constexpr std::string_view kAddNote =
    "INSERT INTO note (title, content, date_created, folder_id, file_extension, change_reason) "
    "SELECT ?1, ?2, datetime(?3, 'unixepoch'), ?4, ?5, 'imported' "
    "WHERE NOT EXISTS (SELECT 1 FROM note INDEXED BY note_by_title "
    "                  WHERE folder_id = ?4 AND title = ?1 AND content = ?2)";
constexpr std::string_view kSearchHashSize = "SELECT v FROM note_search_config WHERE k = 'hashsize'";
constexpr std::string_view kSetSearchHashSize = "INSERT INTO note_search (note_search, rank) VALUES ('hashsize', ?1)";
constexpr std::string_view kIndexNotesAfter =
    "INSERT INTO note_search (rowid, title, content) SELECT id, title, content FROM note WHERE id > ?1";
// Then the index is merged into one segment. FTS5 files every flush as a
// segment of the lowest level, and once that level holds 16 it merges them
// all in the commit of whatever write comes next: after a 100,000-note
// import that was the 14th save, which ran past the page's 10 s budget and
// failed. Merged here, in the import's own time, later saves stay small.
constexpr std::string_view kMergeSearchIndex = "INSERT INTO note_search (note_search) VALUES ('optimize')";

// FTS5's buffer of pending index terms during the import's indexing, and the
// size it has otherwise (FTS5's default) when none was configured.
constexpr std::int64_t kImportHashBytes = 256 * 1024 * 1024;
constexpr std::int64_t kDefaultHashBytes = 1024 * 1024;

// A prepared statement of the job's connection.
class Sql {
 public:
  static Result<Sql> prepare(database::Connection& connection, std::string_view text) {
    auto statement = database::Statement::prepare(connection.handle(), text);
    if (!statement) return Error{statement.error()};
    return Sql(connection.handle(), std::move(statement.value()));
  }

  Sql& bind(int index, std::string_view text) {
    sqlite3_bind_text(get(), index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
  }
  Sql& bind(int index, std::int64_t value) {
    sqlite3_bind_int64(get(), index, value);
    return *this;
  }
  Sql& bind(int index, std::optional<std::int64_t> value) {
    if (value) return bind(index, *value);
    sqlite3_bind_null(get(), index);
    return *this;
  }

  // Steps once: true for a row, false when done; the error otherwise.
  Result<bool> step() {
    const int stepped = sqlite3_step(get());
    if (stepped == SQLITE_ROW) return true;
    if (stepped == SQLITE_DONE) return false;
    return Error{database::last_error(db_)};
  }
  // Runs the statement to its end and makes it ready for the next use.
  Result<void> run() {
    Result<bool> stepped = false;
    do stepped = step();
    while (stepped && stepped.value());
    reset();
    if (!stepped) return Error{stepped.error()};
    return {};
  }
  // The first column of the first row (0 when there is none), then ready
  // for the next use.
  Result<std::int64_t> single_integer() {
    auto row = step();
    const std::int64_t value = row && row.value() ? integer(0) : 0;
    reset();
    if (!row) return Error{row.error()};
    return value;
  }
  void reset() {
    sqlite3_reset(get());
    sqlite3_clear_bindings(get());
  }

  std::int64_t integer(int column) const { return sqlite3_column_int64(get(), column); }
  bool is_null(int column) const { return sqlite3_column_type(get(), column) == SQLITE_NULL; }
  std::string_view text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(get(), column));
    return bytes != nullptr ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(get(), column)))
                            : std::string_view();
  }
  std::int64_t scan_steps() const { return sqlite3_stmt_status(get(), SQLITE_STMTSTATUS_FULLSCAN_STEP, 0); }

 private:
  Sql(sqlite3* db, database::Statement statement) : db_(db), statement_(std::move(statement)) {}
  sqlite3_stmt* get() const { return statement_.get(); }
  sqlite3* db_;
  database::Statement statement_;
};

Result<void> run_sql(database::Connection& connection, std::string_view text) {
  auto statement = Sql::prepare(connection, text);
  if (!statement) return Error{statement.error()};
  return statement->run();
}

}  // namespace

struct LibrarySnapshot::State {
  explicit State(database::Connection& c) : connection(c), host(c) {}
  database::Connection& connection;
  // The host's own statements: neither the page's checks nor its time
  // budget apply.
  const database::HostStatements host;
  bool reading = false;
  std::optional<Sql> notes_of;
};

LibrarySnapshot::LibrarySnapshot(database::Connection& connection) : state_(std::make_unique<State>(connection)) {}

LibrarySnapshot::~LibrarySnapshot() {
  state_->notes_of.reset();
  if (state_->reading) (void)run_sql(state_->connection, kEndRead);
}

Result<void> LibrarySnapshot::begin() {
  if (auto begun = run_sql(state_->connection, kBeginRead); !begun) return begun;
  state_->reading = true;
  return {};
}

Result<std::vector<FolderRecord>> LibrarySnapshot::folders() {
  auto query = Sql::prepare(state_->connection, kFolders);
  if (!query) return Error{query.error()};
  std::vector<FolderRecord> folders;
  for (;;) {
    auto row = query->step();
    if (!row) return Error{row.error()};
    if (!row.value()) break;
    FolderRecord folder{query->integer(0), std::string(query->text(1)), std::nullopt};
    if (!query->is_null(2)) folder.parent = query->integer(2);
    folders.push_back(std::move(folder));
  }
  return folders;
}

Result<std::size_t> LibrarySnapshot::note_count() {
  auto count = Sql::prepare(state_->connection, kNoteCount);
  if (!count) return Error{count.error()};
  auto value = count->single_integer();
  if (!value) return Error{value.error()};
  return static_cast<std::size_t>(value.value());
}

Result<void> LibrarySnapshot::notes_of(std::int64_t folder,
                                       const std::function<Result<bool>(const NoteFileRecord&)>& visit) {
  if (!state_->notes_of) {
    auto prepared = Sql::prepare(state_->connection, kNotesOfFolder);
    if (!prepared) return Error{prepared.error()};
    state_->notes_of.emplace(std::move(prepared.value()));
  }
  Sql& notes = *state_->notes_of;
  notes.bind(1, folder);
  struct Reset {
    Sql& statement;
    ~Reset() { statement.reset(); }
  } reset{notes};
  for (;;) {
    auto row = notes.step();
    if (!row) return Error{row.error()};
    if (!row.value()) return {};
    auto go_on = visit({notes.text(0), notes.text(1), notes.integer(2), notes.text(3)});
    if (!go_on) return Error{go_on.error()};
    if (!go_on.value()) return {};
  }
}

struct LibraryImport::State {
  explicit State(database::Connection& c) : connection(c), host(c) {}
  database::Connection& connection;
  const database::HostStatements host;
  // The page's writes wait for this transaction to end.
  const database::LongWrite long_write;
  std::optional<database::Transaction> transaction;
  std::int64_t last_before = 0;  // the last note's id before the import
  AddedNotes added;
  std::optional<Sql> find_folder;
  std::optional<Sql> add_folder;
  std::optional<Sql> add_note;
};

LibraryImport::LibraryImport(database::Connection& connection) : state_(std::make_unique<State>(connection)) {}

LibraryImport::~LibraryImport() {
  // Statements first, then the rollback of a transaction not committed.
  state_->find_folder.reset();
  state_->add_folder.reset();
  state_->add_note.reset();
  state_->transaction.reset();
}

Result<void> LibraryImport::begin() {
  database::Connection& connection = state_->connection;
  auto transaction = database::Transaction::begin(connection);
  if (!transaction) return Error{transaction.error()};
  state_->transaction.emplace(std::move(transaction.value()));
  if (auto marked = run_sql(connection, kDeferIndexing); !marked) return marked;
  auto last = Sql::prepare(connection, kLastNoteId);
  if (!last) return Error{last.error()};
  auto last_before = last->single_integer();
  if (!last_before) return Error{last_before.error()};
  state_->last_before = last_before.value();
  for (auto [slot, text] : {std::pair{&state_->find_folder, kFindFolder}, std::pair{&state_->add_folder, kAddFolder},
                            std::pair{&state_->add_note, kAddNote}}) {
    auto prepared = Sql::prepare(connection, text);
    if (!prepared) return Error{prepared.error()};
    slot->emplace(std::move(prepared.value()));
  }
  return {};
}

Result<std::optional<std::int64_t>> LibraryImport::find_folder(std::string_view name) {
  Sql& find = *state_->find_folder;
  find.bind(1, name);
  auto row = find.step();
  const std::optional<std::int64_t> found = row && row.value() ? std::optional(find.integer(0)) : std::nullopt;
  find.reset();
  if (!row) return Error{row.error()};
  return found;
}

Result<std::int64_t> LibraryImport::add_folder(std::string_view name, std::optional<std::int64_t> parent) {
  Sql& add = *state_->add_folder;
  add.bind(1, name).bind(2, parent);
  if (auto ran = add.run(); !ran) return Error{ran.error()};
  return sqlite3_last_insert_rowid(state_->connection.handle());
}

Result<bool> LibraryImport::add_note(std::string_view title, std::string_view content, std::int64_t created,
                                     std::int64_t folder, std::string_view extension) {
  Sql& add = *state_->add_note;
  add.bind(1, title).bind(2, content).bind(3, created).bind(4, folder);
  if (extension == ".md") {
    add.bind(5, std::optional<std::int64_t>());
  } else {
    add.bind(5, extension);
  }
  if (auto ran = add.run(); !ran) return Error{ran.error()};
  sqlite3* db = state_->connection.handle();
  if (sqlite3_changes(db) == 0) return false;
  // The note's own id: the triggers' inserts do not outlast the statement.
  const std::int64_t id = sqlite3_last_insert_rowid(db);
  if (state_->added.first == 0) state_->added.first = id;
  state_->added.last = id;
  return true;
}

AddedNotes LibraryImport::added_notes() const { return state_->added; }

Result<bool> LibraryImport::index_added_notes(const JobControl& control) {
  database::Connection& connection = state_->connection;
  auto read_hash_size = Sql::prepare(connection, kSearchHashSize);
  auto set_hash_size = Sql::prepare(connection, kSetSearchHashSize);
  auto index = Sql::prepare(connection, kIndexNotesAfter);
  if (!read_hash_size) return Error{read_hash_size.error()};
  if (!set_hash_size) return Error{set_hash_size.error()};
  if (!index) return Error{index.error()};
  auto hash_size = read_hash_size->single_integer();
  if (!hash_size) return Error{hash_size.error()};
  if (auto set = set_hash_size->bind(1, kImportHashBytes).run(); !set) return Error{set.error()};

  Result<void> indexed;
  {
    // Through the connection's own progress handler, which stays in place
    // for the connection's later statements (its checks and time budget).
    const database::ProgressWatch watch(connection, [&control] { return control.cancelled(); });
    indexed = index->bind(1, state_->last_before).run();
    if (indexed) indexed = run_sql(connection, kMergeSearchIndex);
  }
  if (control.cancelled()) return false;
  if (!indexed) return Error{indexed.error()};

  const std::int64_t usual = hash_size.value() > 0 ? hash_size.value() : kDefaultHashBytes;
  if (auto put_back = set_hash_size->bind(1, usual).run(); !put_back) return Error{put_back.error()};
  return true;
}

Result<void> LibraryImport::commit() {
  if (auto unmarked = run_sql(state_->connection, kEndDeferral); !unmarked) return unmarked;
  return state_->transaction->commit();
}

std::int64_t LibraryImport::scan_steps() const {
  std::int64_t steps = 0;
  for (const auto* statement : {&state_->find_folder, &state_->add_folder, &state_->add_note}) {
    if (*statement) steps += (*statement)->scan_steps();
  }
  return steps;
}

}  // namespace lumra::library
