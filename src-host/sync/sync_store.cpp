// The sync engine's statements (see the header for why they live in the
// host).

#include "sync/sync_store.hpp"

#include <sqlite3.h>

#include <variant>

#include "database/connection.hpp"
#include "database/statement.hpp"

namespace lumra::sync {
namespace {

// IMMEDIATE takes SQLite's write lock when the transaction begins, not at its first write.
constexpr std::string_view kBegin = "BEGIN IMMEDIATE";
constexpr std::string_view kCommit = "COMMIT";
constexpr std::string_view kRollback = "ROLLBACK";

// The setting is the single row with id 1.
constexpr std::string_view kSetting = "SELECT folder, paused, last_out, last_in FROM sync_setting WHERE id = 1";
// Choosing a folder, whether new or the same one, also clears the paused flag.
constexpr std::string_view kSetFolder =
    "INSERT INTO sync_setting (id, folder, paused) VALUES (1, ?1, 0) "
    "ON CONFLICT (id) DO UPDATE SET folder = excluded.folder, paused = 0";
// Has no WHERE clause, so it sets every row of the table.
constexpr std::string_view kSetPaused = "UPDATE sync_setting SET paused = ?1";
constexpr std::string_view kForgetSetting = "DELETE FROM sync_setting";
constexpr std::string_view kForgetFiles = "DELETE FROM sync_file";
constexpr std::string_view kForgetOutbox = "DELETE FROM sync_outbox";
constexpr std::string_view kForgetConflicts = "DELETE FROM sync_conflict";
// datetime('now') is SQLite's current UTC time as text.
constexpr std::string_view kStampOut = "UPDATE sync_setting SET last_out = datetime('now')";
constexpr std::string_view kStampIn = "UPDATE sync_setting SET last_in = datetime('now')";

// Queues every note that has no file row, in id order. OR IGNORE skips rows that break a
// constraint of the table instead of failing.
constexpr std::string_view kQueueUnwritten =
    "INSERT OR IGNORE INTO sync_outbox (note_id) "
    "SELECT id FROM note WHERE id NOT IN (SELECT note_id FROM sync_file) ORDER BY id";
constexpr std::string_view kQueueOut = "INSERT OR REPLACE INTO sync_outbox (note_id) VALUES (?1)";
constexpr std::string_view kUnqueue = "DELETE FROM sync_outbox WHERE note_id = ?1";
constexpr std::string_view kOutbox = "SELECT seq, note_id FROM sync_outbox ORDER BY seq LIMIT ?1";
constexpr std::string_view kOutboxSize = "SELECT count(*) FROM sync_outbox";
// Matching seq as well as note_id leaves alone an entry for the same note that has a different
// seq.
constexpr std::string_view kClearOut = "DELETE FROM sync_outbox WHERE note_id = ?1 AND seq = ?2";

// The LEFT JOIN keeps notes that have no uid row, and coalesce turns a missing extension or uid
// into an empty string.
constexpr std::string_view kNote =
    "SELECT n.id, n.title, n.content, n.folder_id, coalesce(n.file_extension, ''), coalesce(u.uid, '') "
    "FROM note AS n LEFT JOIN note_uid AS u ON u.note_id = n.id WHERE n.id = ?1";
// Gives a row only when the draft differs from the saved text. IS NOT also counts NULL against a
// value as a difference.
constexpr std::string_view kDraft =
    "SELECT d.content FROM note_draft AS d JOIN note AS n ON n.id = d.note_id "
    "WHERE d.note_id = ?1 AND d.content IS NOT n.content";
// The second column tells whether the uid's note still exists, so a uid row left behind by a
// deleted note can be told apart.
constexpr std::string_view kNoteOfUid =
    "SELECT u.note_id, EXISTS (SELECT 1 FROM note WHERE id = u.note_id) FROM note_uid AS u WHERE u.uid = ?1";
// A note's kept versions, newest first (their texts are read through the
// history, which unpacks them).
constexpr std::string_view kVersionIds = "SELECT id FROM note_version WHERE note_id = ?1 ORDER BY id DESC LIMIT ?2";
constexpr std::string_view kFolders = "SELECT id, name, parent_id FROM folders ORDER BY id";
constexpr std::string_view kNoteCount = "SELECT count(*) FROM note";

constexpr std::string_view kFileOf =
    "SELECT note_id, path, size, mtime_ns, inode, hash, base FROM sync_file WHERE note_id = ?1";
constexpr std::string_view kFileAt =
    "SELECT note_id, path, size, mtime_ns, inode, hash, base FROM sync_file WHERE path = ?1";
// base is selected as NULL, so the rows listed here carry no base.
constexpr std::string_view kFiles = "SELECT note_id, path, size, mtime_ns, inode, hash, NULL FROM sync_file";
constexpr std::string_view kFileCount = "SELECT count(*) FROM sync_file";
// A path that another note's row held is taken over (that note's file was
// moved away or replaced).
constexpr std::string_view kDropPath = "DELETE FROM sync_file WHERE path = ?1 AND note_id IS NOT ?2";
// OR REPLACE overwrites the row that holds the same key instead of failing.
constexpr std::string_view kPutFile =
    "INSERT OR REPLACE INTO sync_file (note_id, path, size, mtime_ns, inode, hash, base) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kDropFile = "DELETE FROM sync_file WHERE note_id = ?1";

// Only a note in that folder with that title and no file row yet, the lowest id first.
constexpr std::string_view kUnsyncedNote =
    "SELECT n.id, n.title, n.content, n.folder_id, coalesce(n.file_extension, ''), coalesce(u.uid, '') "
    "FROM note AS n LEFT JOIN note_uid AS u ON u.note_id = n.id "
    "WHERE n.folder_id = ?1 AND n.title = ?2 AND n.id NOT IN (SELECT note_id FROM sync_file) "
    "ORDER BY n.id LIMIT 1";

constexpr std::string_view kAddFolder =
    "INSERT INTO folders (name, date_created, parent_id) VALUES (?1, datetime('now'), ?2)";
// nullif stores an empty extension as NULL, which kNote reads back through coalesce as empty. A
// note made here starts with change_count 1.
constexpr std::string_view kAddNote =
    "INSERT INTO note (title, content, date_created, folder_id, file_extension, change_reason, change_count) "
    "VALUES (?1, ?2, datetime('now'), ?3, nullif(?4, ''), 'changed outside', 1)";
// The id travels with the note: a file's id replaces the one the trigger
// gave the new note.
constexpr std::string_view kSetUid = "UPDATE note_uid SET uid = ?2 WHERE note_id = ?1";
// Each text change raises change_count by one and records its reason.
constexpr std::string_view kSetText =
    "UPDATE note SET content = ?2, change_reason = ?3, change_count = change_count + 1 WHERE id = ?1";
constexpr std::string_view kPlaceNote =
    "UPDATE note SET title = ?2, folder_id = ?3, file_extension = nullif(?4, '') WHERE id = ?1";
constexpr std::string_view kDropDraft = "DELETE FROM note_draft WHERE note_id = ?1";
constexpr std::string_view kDeleteNote = "DELETE FROM note WHERE id = ?1";

constexpr std::string_view kConflict =
    "SELECT note_id, theirs, label, copy_path FROM sync_conflict WHERE note_id = ?1";
// Conflicts whose note is gone are skipped.
constexpr std::string_view kConflictIds =
    "SELECT note_id FROM sync_conflict WHERE note_id IN (SELECT id FROM note) ORDER BY note_id";
constexpr std::string_view kPutConflict =
    "INSERT OR REPLACE INTO sync_conflict (note_id, theirs, label, copy_path, date_found) "
    "VALUES (?1, ?2, ?3, ?4, datetime('now'))";
constexpr std::string_view kDropConflict = "DELETE FROM sync_conflict WHERE note_id = ?1";

using Value = std::variant<std::monostate, std::int64_t, std::string_view>;

// One use of a kept statement, reset and unbound when it goes.
class Use {
 public:
  // Holds a statement that is kept in State::prepared. Use neither prepares nor finalizes it.
  explicit Use(sqlite3_stmt* statement) : statement_(statement) {}
  // Resetting and clearing here lets the next use start clean. It also drops the bound text
  // pointers, which point into the caller's strings.
  ~Use() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  void bind(std::initializer_list<Value> values) {
    // SQLite numbers parameters from 1. A monostate leaves its parameter unbound, which SQLite
    // reads as NULL.
    int index = 1;
    for (const Value& value : values) {
      if (const auto* number = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(statement_, index, *number);
      } else if (const auto* text = std::get_if<std::string_view>(&value)) {
        // With SQLITE_STATIC, SQLite keeps the caller's pointer without copying. The text must
        // therefore outlive the Use, which is destroyed before each store method returns.
        sqlite3_bind_text(statement_, index, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
      }
      ++index;
    }
  }
  Result<bool> step() {
    const int stepped = sqlite3_step(statement_);
    if (stepped == SQLITE_ROW) return true;
    if (stepped == SQLITE_DONE) return false;
    // Any other step code becomes an error with the connection's message.
    return Error{database::last_error(sqlite3_db_handle(statement_))};
  }
  bool null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  // Read as a blob with an explicit size, so bytes are not cut at a NUL. A NULL column gives an
  // empty string.
  std::string text(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data != nullptr ? std::string(data, static_cast<std::size_t>(size)) : std::string();
  }
  std::optional<std::string> maybe_text(int column) const {
    if (null(column)) return std::nullopt;
    return text(column);
  }

 private:
  sqlite3_stmt* statement_;
};

// Columns in the order that kNote and kUnsyncedNote select them.
NoteRow note_row(const Use& row) {
  return {row.integer(0), row.text(1), row.text(2), row.integer(3), row.text(4), row.text(5)};
}

// size and inode are stored as signed 64-bit integers and cast back to unsigned here. Column 6,
// the base, is none when it is NULL.
FileRow file_row(const Use& row) {
  return {row.integer(0),
          row.text(1),
          static_cast<std::uint64_t>(row.integer(2)),
          row.integer(3),
          static_cast<std::uint64_t>(row.integer(4)),
          row.text(5),
          row.maybe_text(6)};
}

}  // namespace

// Statements are prepared once each and kept for the store's life.
struct SyncStore::State {
  explicit State(database::Connection& c) : connection(c) {}
  database::Connection& connection;
  // Keyed by the address of the text, not its contents. Each named constant gets one entry, but
  // another string with the same words would be prepared again.
  std::map<const char*, database::Statement> prepared;
  bool in_transaction = false;

  // Returned through a unique_ptr so the Use keeps a fixed address. It resets its statement when
  // the calling helper returns.
  Result<std::unique_ptr<Use>> use(std::string_view text, std::initializer_list<Value> values = {}) {
    auto found = prepared.find(text.data());
    if (found == prepared.end()) {
      auto statement = database::Statement::prepare(connection.handle(), text);
      if (!statement) return Error{statement.error()};
      found = prepared.emplace(text.data(), std::move(statement.value())).first;
    }
    auto made = std::make_unique<Use>(found->second.get());
    made->bind(values);
    return made;
  }

  // Steps until SQLITE_DONE and throws away any rows.
  Result<void> run(std::string_view text, std::initializer_list<Value> values = {}) {
    auto statement = use(text, values);
    if (!statement) return Error{statement.error()};
    for (;;) {
      auto row = statement.value()->step();
      if (!row) return Error{row.error()};
      if (!row.value()) return {};
    }
  }

  // Gives the first column of the first row, or 0 when there is no row.
  Result<std::int64_t> integer(std::string_view text, std::initializer_list<Value> values = {}) {
    auto statement = use(text, values);
    if (!statement) return Error{statement.error()};
    auto row = statement.value()->step();
    if (!row) return Error{row.error()};
    return row.value() ? statement.value()->integer(0) : 0;
  }

  // The first row made into a T by `make`, or none.
  template <class T, class Make>
  Result<std::optional<T>> first(std::string_view text, std::initializer_list<Value> values, Make make) {
    auto statement = use(text, values);
    if (!statement) return Error{statement.error()};
    auto row = statement.value()->step();
    if (!row) return Error{row.error()};
    if (!row.value()) return std::optional<T>{};
    return std::optional<T>(make(*statement.value()));
  }

  template <class T, class Make>
  Result<std::vector<T>> all(std::string_view text, std::initializer_list<Value> values, Make make) {
    auto statement = use(text, values);
    if (!statement) return Error{statement.error()};
    std::vector<T> rows;
    for (;;) {
      auto row = statement.value()->step();
      if (!row) return Error{row.error()};
      if (!row.value()) return rows;
      rows.push_back(make(*statement.value()));
    }
  }
};

SyncStore::SyncStore(database::Connection& connection) : state_(std::make_unique<State>(connection)) {}
// A transaction still open when the store goes is rolled back.
SyncStore::~SyncStore() { rollback(); }

Result<void> SyncStore::begin() {
  if (auto begun = state_->run(kBegin); !begun) return begun;
  // Set only after BEGIN succeeds, so a failed begin leaves rollback as a no-op.
  state_->in_transaction = true;
  return {};
}

Result<void> SyncStore::commit() {
  auto committed = state_->run(kCommit);
  if (!committed) {
    // After a failed COMMIT the transaction is rolled back, so the store is not left inside it.
    rollback();
    return committed;
  }
  state_->in_transaction = false;
  return {};
}

void SyncStore::rollback() {
  if (!state_->in_transaction) return;
  // Cleared before the ROLLBACK runs, and the ROLLBACK's result is ignored, so a repeated call
  // does nothing.
  state_->in_transaction = false;
  (void)state_->run(kRollback);
}

Result<std::optional<SyncSetting>> SyncStore::setting() {
  return state_->first<SyncSetting>(kSetting, {}, [](const Use& row) {
    return SyncSetting{row.text(0), row.integer(1) != 0, row.maybe_text(2), row.maybe_text(3)};
  });
}

Result<void> SyncStore::set_folder(const std::string& folder) {
  auto before = setting();
  if (!before) return Error{before.error()};
  // Moving to a different folder forgets the file rows, the queue and the conflicts. Keeping the
  // same folder, or having no setting yet, keeps them.
  if (before.value() && before.value()->folder != folder) {
    for (const auto text : {kForgetFiles, kForgetOutbox, kForgetConflicts}) {
      if (auto done = state_->run(text); !done) return done;
    }
  }
  return state_->run(kSetFolder, {std::string_view(folder)});
}

Result<void> SyncStore::set_paused(bool paused) { return state_->run(kSetPaused, {std::int64_t{paused ? 1 : 0}}); }

// Unlike set_folder, this also deletes the setting row itself.
Result<void> SyncStore::forget() {
  for (const auto text : {kForgetSetting, kForgetFiles, kForgetOutbox, kForgetConflicts}) {
    if (auto done = state_->run(text); !done) return done;
  }
  return {};
}

Result<void> SyncStore::stamp_out() { return state_->run(kStampOut); }
Result<void> SyncStore::stamp_in() { return state_->run(kStampIn); }

Result<void> SyncStore::queue_unwritten() { return state_->run(kQueueUnwritten); }
Result<void> SyncStore::queue_out(std::int64_t note_id) { return state_->run(kQueueOut, {note_id}); }

Result<void> SyncStore::unqueue(std::int64_t note_id) { return state_->run(kUnqueue, {note_id}); }

// Oldest entries first, at most limit of them.
Result<std::vector<OutboxEntry>> SyncStore::outbox(std::int64_t limit) {
  return state_->all<OutboxEntry>(kOutbox, {limit},
                                  [](const Use& row) { return OutboxEntry{row.integer(0), row.integer(1)}; });
}

Result<std::int64_t> SyncStore::outbox_size() { return state_->integer(kOutboxSize); }

Result<void> SyncStore::clear_out(const OutboxEntry& entry) {
  return state_->run(kClearOut, {entry.note_id, entry.seq});
}

Result<std::optional<NoteRow>> SyncStore::note(std::int64_t id) {
  return state_->first<NoteRow>(kNote, {id}, note_row);
}

// None when the note has no draft or the draft matches the saved text.
Result<std::optional<std::string>> SyncStore::draft(std::int64_t id) {
  return state_->first<std::string>(kDraft, {id}, [](const Use& row) { return row.text(0); });
}

Result<std::optional<NoteUid>> SyncStore::note_of_uid(const std::string& uid) {
  return state_->first<NoteUid>(kNoteOfUid, {std::string_view(uid)},
                                [](const Use& row) { return NoteUid{row.integer(0), row.integer(1) != 0}; });
}

Result<std::vector<std::int64_t>> SyncStore::version_ids(std::int64_t note_id, std::int64_t limit) {
  return state_->all<std::int64_t>(kVersionIds, {note_id, limit}, [](const Use& row) { return row.integer(0); });
}

Result<std::vector<FolderRow>> SyncStore::folders() {
  return state_->all<FolderRow>(kFolders, {}, [](const Use& row) {
    // A NULL parent gives none.
    return FolderRow{row.integer(0), row.text(1),
                     row.null(2) ? std::nullopt : std::optional<std::int64_t>(row.integer(2))};
  });
}

Result<std::int64_t> SyncStore::note_count() { return state_->integer(kNoteCount); }

Result<std::optional<FileRow>> SyncStore::file_of(std::int64_t note_id) {
  return state_->first<FileRow>(kFileOf, {note_id}, file_row);
}

Result<std::optional<FileRow>> SyncStore::file_at(const std::string& path) {
  return state_->first<FileRow>(kFileAt, {std::string_view(path)}, file_row);
}

Result<std::vector<FileRow>> SyncStore::files() { return state_->all<FileRow>(kFiles, {}, file_row); }

Result<std::int64_t> SyncStore::file_count() { return state_->integer(kFileCount); }

// Example: if note 3 held "a.md" and note 7 now writes there, note 3's row is deleted and note 7's
// row is replaced.
Result<void> SyncStore::put_file(const FileRow& row) {
  if (auto dropped = state_->run(kDropPath, {std::string_view(row.path), row.note_id}); !dropped) return dropped;
  // size and inode are cast to signed for SQLite. A missing base is stored as NULL.
  return state_->run(kPutFile, {row.note_id, std::string_view(row.path), static_cast<std::int64_t>(row.size),
                                row.mtime_ns, static_cast<std::int64_t>(row.inode), std::string_view(row.hash),
                                row.base ? Value(std::string_view(*row.base)) : Value()});
}

Result<void> SyncStore::drop_file(std::int64_t note_id) { return state_->run(kDropFile, {note_id}); }

Result<std::optional<NoteRow>> SyncStore::unsynced_note(std::int64_t folder_id, const std::string& title) {
  return state_->first<NoteRow>(kUnsyncedNote, {folder_id, std::string_view(title)}, note_row);
}

Result<std::int64_t> SyncStore::add_folder(const std::string& name, std::optional<std::int64_t> parent) {
  if (auto added = state_->run(kAddFolder, {std::string_view(name), parent ? Value(*parent) : Value()}); !added) {
    return Error{added.error()};
  }
  // The id comes from the last insert on the store's own connection.
  return sqlite3_last_insert_rowid(state_->connection.handle());
}

Result<std::int64_t> SyncStore::add_note(const std::string& title, const std::string& content,
                                         std::int64_t folder_id, const std::string& extension,
                                         const std::optional<std::string>& uid) {
  if (auto added = state_->run(kAddNote, {std::string_view(title), std::string_view(content), folder_id,
                                          std::string_view(extension)});
      !added) {
    return Error{added.error()};
  }
  // Read straight after the insert.
  const std::int64_t id = sqlite3_last_insert_rowid(state_->connection.handle());
  // Without a uid, the new note keeps whatever uid row the insert produced.
  if (uid) {
    if (auto set = state_->run(kSetUid, {id, std::string_view(*uid)}); !set) return Error{set.error()};
  }
  return id;
}

Result<void> SyncStore::set_text(std::int64_t id, const std::string& content, std::string_view reason) {
  return state_->run(kSetText, {id, std::string_view(content), reason});
}

Result<void> SyncStore::adopt_uid(std::int64_t id, const std::string& uid) {
  return state_->run(kSetUid, {id, std::string_view(uid)});
}

Result<void> SyncStore::place_note(std::int64_t id, const std::string& title, std::int64_t folder_id,
                                   const std::string& extension) {
  return state_->run(kPlaceNote, {id, std::string_view(title), folder_id, std::string_view(extension)});
}

Result<void> SyncStore::drop_draft(std::int64_t id) { return state_->run(kDropDraft, {id}); }
Result<void> SyncStore::delete_note(std::int64_t id) { return state_->run(kDeleteNote, {id}); }

Result<std::optional<ConflictRow>> SyncStore::conflict(std::int64_t note_id) {
  // copy_path is none when the column is NULL.
  return state_->first<ConflictRow>(kConflict, {note_id}, [](const Use& row) {
    return ConflictRow{row.integer(0), row.text(1), row.text(2), row.maybe_text(3)};
  });
}

Result<std::vector<std::int64_t>> SyncStore::conflict_ids() {
  // In note_id order, with only notes that still exist.
  return state_->all<std::int64_t>(kConflictIds, {}, [](const Use& row) { return row.integer(0); });
}

Result<void> SyncStore::put_conflict(const ConflictRow& row) {
  return state_->run(kPutConflict, {row.note_id, std::string_view(row.theirs), std::string_view(row.label),
                                    row.copy_path ? Value(std::string_view(*row.copy_path)) : Value()});
}

Result<void> SyncStore::drop_conflict(std::int64_t note_id) { return state_->run(kDropConflict, {note_id}); }

}  // namespace lumra::sync
