// The history's statements (see the header for why they live in the host).

#include "history/history_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "database/connection.hpp"
#include "database/statement.hpp"
#include "database/transaction.hpp"
#include "history/version_pack.hpp"

namespace lumra::history {
namespace {

// Reading.
constexpr std::string_view kVersionTitle = "SELECT title FROM note_version WHERE id = ?1";
constexpr std::string_view kStoredText = "SELECT content, packed FROM note_version WHERE id = ?1";

// Space: bytes as stored (the packed form, or the plain text's size), split
// between notes in the library and notes in the Trash, in one scan without
// a sort. length() of a blob reads no content.
constexpr std::string_view kUsage =
    "SELECT count(*) - total(trashed), total(bytes) - total(trashed * bytes), total(trashed * bytes) "
    "FROM (SELECT v.note_id IN (SELECT note_id FROM note_trash) AS trashed, "
    "             coalesce(length(v.packed), v.size) AS bytes FROM note_version AS v)";
constexpr std::string_view kTrashNotes = "SELECT count(*) FROM note_trash";

// Packing. The candidates: among the notes that got a version after ?1,
// their plain versions but the newest.
constexpr std::string_view kHighestVersion = "SELECT coalesce(max(id), 0) FROM note_version";
constexpr std::string_view kPlainVersions =
    "SELECT v.id FROM note_version AS v "
    "WHERE v.note_id IN (SELECT note_id FROM note_version WHERE id > ?1) AND v.id <= ?2 "
    "  AND v.content IS NOT NULL "
    "  AND v.id < (SELECT max(w.id) FROM note_version AS w WHERE w.note_id = v.note_id) "
    "ORDER BY v.note_id, v.id";
constexpr std::string_view kPlainVersion =
    "SELECT note_id, content FROM note_version WHERE id = ?1";
// The version as it is when its packed form is stored: still plain, with
// the text it was packed from, and its other columns as they are now.
constexpr std::string_view kStillPlain =
    "SELECT title, size, reason, replaced_by, date_replaced FROM note_version "
    "WHERE id = ?1 AND note_id = ?2 AND content IS NOT NULL AND content = ?3";
constexpr std::string_view kNextNewer =
    "SELECT id FROM note_version WHERE note_id = ?1 AND id > ?2 ORDER BY id LIMIT 1";
constexpr std::string_view kNextOlder =
    "SELECT id, packed FROM note_version WHERE note_id = ?1 AND id < ?2 ORDER BY id DESC LIMIT 1";
// The kinds ('F', 'D' or null for plain) of the versions either side of
// one, nearest first, for the length of its chain of deltas.
constexpr std::string_view kKindsOlder =
    "SELECT substr(packed, 1, 1), id FROM note_version WHERE note_id = ?1 AND id < ?2 ORDER BY id DESC LIMIT ?3";
constexpr std::string_view kKindsFrom =
    "SELECT substr(packed, 1, 1), id FROM note_version WHERE note_id = ?1 AND id >= ?2 ORDER BY id LIMIT ?3";
// A version is packed by deleting its plain row and inserting the packed one
// under the same id: an UPDATE that shrinks a row leaves it alone on the
// page its plain text filled, while a DELETE lets SQLite merge the emptied
// page with its neighbours, so packed versions share pages.
constexpr std::string_view kDeletePlain = "DELETE FROM note_version WHERE id = ?1 AND content IS NOT NULL";
constexpr std::string_view kInsertPacked =
    "INSERT INTO note_version (id, note_id, title, content, packed, size, reason, replaced_by, date_replaced) "
    "VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, ?7, ?8)";
constexpr std::string_view kRepack = "UPDATE note_version SET packed = ?2 WHERE id = ?1 AND content IS NULL";

// Removing.
constexpr std::string_view kVersionNote = "SELECT note_id, content IS NOT NULL, substr(packed, 1, 1) FROM note_version WHERE id = ?1";
constexpr std::string_view kDeleteVersion = "DELETE FROM note_version WHERE id = ?1";
constexpr std::string_view kVersionsBefore =
    "SELECT v.id FROM note_version AS v WHERE v.date_replaced < ?1 "
    "  AND v.id < (SELECT max(w.id) FROM note_version AS w WHERE w.note_id = v.note_id) "
    "ORDER BY v.note_id, v.id";
constexpr std::string_view kNotesWithVersionsBefore =
    "SELECT DISTINCT note_id FROM note_version WHERE date_replaced < datetime(?1, 'unixepoch') ORDER BY note_id";
constexpr std::string_view kDatedVersions =
    "SELECT id, CAST(strftime('%s', date_replaced) AS INTEGER) FROM note_version WHERE note_id = ?1 ORDER BY id";

// The search index forgets trashed notes here, a few per transaction (the
// triggers of note_search_forget read their words back from their newest
// version).
constexpr std::string_view kStaleInSearch = "SELECT id FROM note_search_stale ORDER BY id LIMIT ?1";
// Giving the pages that packing and removals free back to the file system,
// a few at a time, in a file whose auto_vacuum is incremental (every file
// made since it was chosen at creation; older files keep their free pages
// for their next VACUUM).
constexpr std::string_view kAutoVacuum = "PRAGMA auto_vacuum";
constexpr std::string_view kFreePages = "PRAGMA freelist_count";
// (A pragma takes no bound values: the count is in the text.)
constexpr std::string_view kReleasePages = "PRAGMA incremental_vacuum(64)";
constexpr std::int64_t kIncrementalVacuum = 2;

constexpr std::string_view kWaitingInSearch = "SELECT count(*) FROM note_search_stale";
constexpr std::string_view kForgetInSearch = "INSERT INTO note_search_forget (id) VALUES (?1)";

// The Trash. Its delete trigger removes the note's versions unless the note
// is back in the library.
constexpr std::string_view kTrashBefore =
    "SELECT note_id FROM note_trash WHERE date_deleted < datetime(?1, 'unixepoch') ORDER BY date_deleted, note_id";
constexpr std::string_view kVersionsOfTrashed =
    "SELECT count(*) FROM note_version WHERE note_id = ?1 AND NOT EXISTS (SELECT 1 FROM note WHERE id = ?1)";
constexpr std::string_view kEmptyTrashEntry =
    "DELETE FROM note_trash WHERE note_id = ?1 AND date_deleted < datetime(?2, 'unixepoch')";

constexpr std::string_view kSetting = "SELECT value FROM history_setting WHERE name = ?1";
constexpr std::string_view kNormalDate = "SELECT datetime(?1)";

constexpr std::string_view kBeginRead = "BEGIN";
constexpr std::string_view kEndRead = "COMMIT";

// A chain of deltas is cut by a full version once reading it would copy
// about this many bytes; never shorter than kFewestDeltas nor longer than
// kMostDeltas. With a 10 KB note that is 64 deltas; with a 1 MB note, 16.
constexpr std::int64_t kChainBytes = 16 << 20;
constexpr std::int64_t kFewestDeltas = 8;
constexpr std::int64_t kMostDeltas = 64;
// Longer chains are damage (a loop of bases), not data.
constexpr int kLongestChain = 4096;

std::int64_t most_deltas_for(std::size_t size) {
  return std::clamp<std::int64_t>(kChainBytes / std::max<std::int64_t>(static_cast<std::int64_t>(size), 1),
                                  kFewestDeltas, kMostDeltas);
}

// A statement of the store, prepared on first use and kept.
class Sql {
 public:
  explicit Sql(sqlite3_stmt* statement) : statement_(statement) {}
  ~Sql() {
    if (statement_ != nullptr) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;

  Sql& bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  Sql& bind(int index, std::string_view text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
  }
  Sql& bind_blob(int index, std::string_view bytes) {
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    return *this;
  }
  // True for a row, false when done.
  Result<bool> step() {
    const int stepped = sqlite3_step(statement_);
    if (stepped == SQLITE_ROW) return true;
    if (stepped == SQLITE_DONE) return false;
    return Error{database::last_error(sqlite3_db_handle(statement_))};
  }
  Result<void> run() {
    for (;;) {
      auto row = step();
      if (!row) return Error{row.error()};
      if (!row.value()) return {};
    }
  }
  bool is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string_view bytes(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data != nullptr ? std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size))
                           : std::string_view();
  }
  char kind(int column) const {
    const auto kind = bytes(column);
    return kind.empty() ? '\0' : kind[0];
  }

 private:
  sqlite3_stmt* statement_;
};

template <class T>
Result<std::vector<T>> integers_of(Sql& query) {
  std::vector<T> values;
  for (;;) {
    auto row = query.step();
    if (!row) return Error{row.error()};
    if (!row.value()) return values;
    values.push_back(static_cast<T>(query.integer(0)));
  }
}

}  // namespace

struct HistoryStore::State {
  explicit State(database::Connection& c) : connection(c) {}
  database::Connection& connection;
  std::map<const char*, database::Statement> prepared;
  // The kinds of the versions packed in memory and not stored yet, so a
  // batch bounds its chains of deltas as if each were stored at once.
  std::map<std::int64_t, char> packing;

  // The statement of `text` (one of the constants above), reset and unbound
  // when the returned Sql goes.
  Result<std::unique_ptr<Sql>> sql(std::string_view text) {
    auto found = prepared.find(text.data());
    if (found == prepared.end()) {
      auto statement = database::Statement::prepare(connection.handle(), text);
      if (!statement) return Error{statement.error()};
      found = prepared.emplace(text.data(), std::move(statement.value())).first;
    }
    return std::make_unique<Sql>(found->second.get());
  }

  Result<std::int64_t> single_integer(std::string_view text, std::optional<std::int64_t> first = std::nullopt) {
    auto query = sql(text);
    if (!query) return Error{query.error()};
    if (first) query.value()->bind(1, *first);
    auto row = query.value()->step();
    if (!row) return Error{row.error()};
    return row.value() ? query.value()->integer(0) : 0;
  }

  // The text of version `id`: its plain content, or its packed form
  // unpacked against the chain of newer versions it depends on. "no such
  // version" when the row is missing.
  Result<std::string> text_of(std::int64_t id) {
    std::vector<std::string> deltas;  // nearest first
    std::string text;
    std::int64_t at = id;
    for (int hops = 0;; ++hops) {
      if (hops > kLongestChain) return Error{"a packed version's chain of bases does not end"};
      auto query = sql(kStoredText);
      if (!query) return Error{query.error()};
      Sql& row = *query.value();
      row.bind(1, at);
      auto found = row.step();
      if (!found) return Error{found.error()};
      if (!found.value()) return Error{hops == 0 ? "no such version" : "a packed version's base is missing"};
      if (!row.is_null(0)) {
        text = std::string(row.bytes(0));
        break;
      }
      const std::string_view packed = row.bytes(1);
      auto header = read_pack_header(packed);
      if (!header) return Error{header.error()};
      if (header->kind == PackKind::Full) {
        auto full = unpack(packed, {});
        if (!full) return full;
        text = std::move(full.value());
        break;
      }
      deltas.emplace_back(packed);
      at = header->base_id;
    }
    for (auto delta = deltas.rbegin(); delta != deltas.rend(); ++delta) {
      auto older = unpack(*delta, text);
      if (!older) return older;
      text = std::move(older.value());
    }
    return text;
  }

  // How many deltas in a row a query over kinds (nearest first) yields.
  Result<std::int64_t> deltas_in_row(std::string_view text, std::int64_t note, std::int64_t id, std::int64_t limit) {
    auto query = sql(text);
    if (!query) return Error{query.error()};
    query.value()->bind(1, note).bind(2, id).bind(3, limit);
    std::int64_t count = 0;
    for (;;) {
      auto row = query.value()->step();
      if (!row) return Error{row.error()};
      if (!row.value()) return count;
      // A version packed earlier in this batch is still plain in the table.
      const auto pending = packing.find(query.value()->integer(1));
      const char kind = pending != packing.end() ? pending->second : query.value()->kind(0);
      if (kind != static_cast<char>(PackKind::Delta)) return count;
      ++count;
    }
  }

  // Encodes `text` of version `id` of `note`: a delta against the next
  // newer version `base_id`, or full when `full` or when the delta would
  // make a chain longer than reading allows. Checked by unpacking it.
  Result<std::string> encode(std::int64_t note, std::int64_t id, const std::string& text, std::int64_t base_id,
                             bool full) {
    std::string packed;
    std::string base;
    if (!full) {
      const std::int64_t most = most_deltas_for(text.size());
      auto older = deltas_in_row(kKindsOlder, note, id, most + 1);
      if (!older) return Error{older.error()};
      auto newer = deltas_in_row(kKindsFrom, note, base_id, most + 1);
      if (!newer) return Error{newer.error()};
      full = older.value() + 1 + newer.value() > most;
    }
    if (full) {
      packed = pack_full(text);
    } else {
      auto base_text = text_of(base_id);
      if (!base_text) return Error{base_text.error()};
      base = std::move(base_text.value());
      packed = pack_delta(text, base, base_id);
    }
    auto back = unpack(packed, base);
    if (!back || back.value() != text) return Error{"packing a version did not give its text back"};
    return packed;
  }

  Result<std::optional<std::int64_t>> neighbour(std::string_view text, std::int64_t note, std::int64_t id) {
    auto query = sql(text);
    if (!query) return Error{query.error()};
    query.value()->bind(1, note).bind(2, id);
    auto row = query.value()->step();
    if (!row) return Error{row.error()};
    if (!row.value()) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(query.value()->integer(0));
  }

  // A version packed in memory, to be stored if nothing changed meanwhile.
  struct PackedVersion {
    std::int64_t id = 0;
    std::int64_t note = 0;
    std::int64_t base = 0;
    std::string text;
    std::string packed;
  };

  // Packs version `id` without taking the write lock: reading and encoding
  // take the time, and a thread at idle priority must not hold the lock
  // the page's saves wait for while it is preempted. Nothing when it is
  // gone, packed already, or its note's newest.
  Result<std::optional<PackedVersion>> pack_in_memory(std::int64_t id) {
    PackedVersion version;
    version.id = id;
    {
      auto query = sql(kPlainVersion);
      if (!query) return Error{query.error()};
      Sql& row = *query.value();
      row.bind(1, id);
      auto found = row.step();
      if (!found) return Error{found.error()};
      if (!found.value() || row.is_null(1)) return std::optional<PackedVersion>();
      version.note = row.integer(0);
      version.text = std::string(row.bytes(1));
    }
    auto base = neighbour(kNextNewer, version.note, id);
    if (!base) return Error{base.error()};
    if (!base.value()) return std::optional<PackedVersion>();
    version.base = *base.value();
    auto packed = encode(version.note, id, version.text, version.base, false);
    if (!packed) return Error{packed.error()};
    version.packed = std::move(packed.value());
    packing[id] = version.packed.empty() ? '\0' : version.packed[0];
    return std::optional<PackedVersion>(std::move(version));
  }

  // Stores a version packed in memory, inside the caller's write
  // transaction, when it is still plain and still packed against the
  // version it was encoded against (texts never change; a version can only
  // go). False when it was left alone.
  Result<bool> store_packed(const PackedVersion& version) {
    auto base = neighbour(kNextNewer, version.note, version.id);
    if (!base) return Error{base.error()};
    if (base.value() != version.base) return false;
    std::string title, reason, replaced_by, date_replaced;
    std::int64_t size = 0;
    {
      auto query = sql(kStillPlain);
      if (!query) return Error{query.error()};
      Sql& row = *query.value();
      row.bind(1, version.id).bind(2, version.note).bind(3, version.text);
      auto found = row.step();
      if (!found) return Error{found.error()};
      if (!found.value()) return false;
      title = std::string(row.bytes(0));
      size = row.integer(1);
      reason = std::string(row.bytes(2));
      replaced_by = std::string(row.bytes(3));
      date_replaced = std::string(row.bytes(4));
    }
    {
      auto erase = sql(kDeletePlain);
      if (!erase) return Error{erase.error()};
      erase.value()->bind(1, version.id);
      if (auto erased = erase.value()->run(); !erased) return Error{erased.error()};
      if (sqlite3_changes(connection.handle()) == 0) return false;
    }
    auto store = sql(kInsertPacked);
    if (!store) return Error{store.error()};
    store.value()->bind(1, version.id).bind(2, version.note).bind(3, title).bind_blob(4, version.packed);
    store.value()->bind(5, size).bind(6, reason).bind(7, replaced_by).bind(8, date_replaced);
    if (auto stored = store.value()->run(); !stored) return Error{stored.error()};
    return true;
  }

  // Removes one version unless it is its note's newest; the version packed
  // against it is re-encoded against its new newer neighbour first, as a
  // full version when the removed one was full (so no chain grows).
  Result<bool> remove_one(std::int64_t id) {
    std::int64_t note = 0;
    bool removed_full = false;
    {
      auto query = sql(kVersionNote);
      if (!query) return Error{query.error()};
      query.value()->bind(1, id);
      auto row = query.value()->step();
      if (!row) return Error{row.error()};
      if (!row.value()) return false;
      note = query.value()->integer(0);
      removed_full = query.value()->integer(1) != 0 || query.value()->kind(2) == static_cast<char>(PackKind::Full);
    }
    auto newer = neighbour(kNextNewer, note, id);
    if (!newer) return Error{newer.error()};
    if (!newer.value()) return false;
    std::optional<std::int64_t> dependent;
    std::string dependent_text;
    {
      auto query = sql(kNextOlder);
      if (!query) return Error{query.error()};
      query.value()->bind(1, note).bind(2, id);
      auto row = query.value()->step();
      if (!row) return Error{row.error()};
      if (row.value() && !query.value()->is_null(1)) {
        auto header = read_pack_header(query.value()->bytes(1));
        if (!header) return Error{header.error()};
        if (header->kind == PackKind::Delta && header->base_id == id) dependent = query.value()->integer(0);
      }
    }
    if (dependent) {
      auto text = text_of(*dependent);
      if (!text) return Error{text.error()};
      dependent_text = std::move(text.value());
    }
    {
      auto erase = sql(kDeleteVersion);
      if (!erase) return Error{erase.error()};
      erase.value()->bind(1, id);
      if (auto erased = erase.value()->run(); !erased) return Error{erased.error()};
    }
    if (dependent) {
      auto packed = encode(note, *dependent, dependent_text, *newer.value(), removed_full);
      if (!packed) return Error{packed.error()};
      auto repack = sql(kRepack);
      if (!repack) return Error{repack.error()};
      repack.value()->bind(1, *dependent).bind_blob(2, packed.value());
      if (auto stored = repack.value()->run(); !stored) return Error{stored.error()};
    }
    return true;
  }

  Result<void> run_plain(std::string_view text) {
    auto statement = sql(text);
    if (!statement) return Error{statement.error()};
    return statement.value()->run();
  }

  // Runs `each` on every id in one write transaction; how many it counted.
  template <class Each>
  Result<std::int64_t> in_transaction(std::span<const std::int64_t> ids, Each&& each) {
    return writing([&]() -> Result<std::int64_t> {
      const database::HostStatements host(connection);
      auto transaction = database::Transaction::begin(connection);
      if (!transaction) return Error{transaction.error()};
      std::int64_t done = 0;
      for (const std::int64_t id : ids) {
        auto one = each(id);
        if (!one) return Error{one.error()};
        done += one.value() ? 1 : 0;
      }
      if (auto committed = transaction->commit(); !committed) return Error{committed.error()};
      return done;
    });
  }

  // Runs `write` (which holds the write lock while it runs) through the
  // runner, when there is one.
  template <class Write>
  Result<std::int64_t> writing(Write&& write) {
    if (!runner) return write();
    Result<std::int64_t> result = Error{std::string("the write did not run")};
    runner([&] { result = write(); });
    return result;
  }

  WriteRunner runner;
};

HistoryStore::HistoryStore(database::Connection& connection) : state_(std::make_unique<State>(connection)) {}

HistoryStore::~HistoryStore() = default;

void HistoryStore::run_writes_with(WriteRunner runner) { state_->runner = std::move(runner); }

Result<VersionText> HistoryStore::version(std::int64_t id) {
  const database::HostStatements host(state_->connection);
  // One snapshot for the whole chain, whatever the packing does meanwhile:
  // a read transaction of its own, or the caller's when it is in one.
  const bool own = sqlite3_get_autocommit(state_->connection.handle()) != 0;
  if (own) {
    if (auto begun = state_->run_plain(kBeginRead); !begun) return Error{begun.error()};
  }
  struct End {
    State& state;
    bool own;
    ~End() {
      if (own) (void)state.run_plain(kEndRead);
    }
  } end{*state_, own};
  VersionText version;
  {
    auto query = state_->sql(kVersionTitle);
    if (!query) return Error{query.error()};
    query.value()->bind(1, id);
    auto row = query.value()->step();
    if (!row) return Error{row.error()};
    if (!row.value()) return Error{"no such version"};
    version.title = std::string(query.value()->bytes(0));
  }
  auto text = state_->text_of(id);
  if (!text) return Error{text.error()};
  version.content = std::move(text.value());
  return version;
}

Result<HistoryUsage> HistoryStore::usage() {
  const database::HostStatements host(state_->connection);
  HistoryUsage usage;
  {
    auto query = state_->sql(kUsage);
    if (!query) return Error{query.error()};
    auto row = query.value()->step();
    if (!row) return Error{row.error()};
    usage.versions = query.value()->integer(0);
    usage.history_bytes = query.value()->integer(1);
    usage.trash_bytes = query.value()->integer(2);
  }
  auto trash = state_->single_integer(kTrashNotes);
  if (!trash) return Error{trash.error()};
  usage.trash_notes = trash.value();
  return usage;
}

Result<Candidates> HistoryStore::plain_versions(std::int64_t after) {
  const database::HostStatements host(state_->connection);
  Candidates candidates;
  auto through = state_->single_integer(kHighestVersion);
  if (!through) return Error{through.error()};
  candidates.through = through.value();
  auto query = state_->sql(kPlainVersions);
  if (!query) return Error{query.error()};
  query.value()->bind(1, after).bind(2, candidates.through);
  auto ids = integers_of<std::int64_t>(*query.value());
  if (!ids) return Error{ids.error()};
  candidates.ids = std::move(ids.value());
  return candidates;
}

Result<std::int64_t> HistoryStore::pack(std::span<const std::int64_t> ids) {
  std::vector<State::PackedVersion> packed;
  {
    const database::HostStatements host(state_->connection);
    struct Forget {
      std::map<std::int64_t, char>& packing;
      ~Forget() { packing.clear(); }
    } forget{state_->packing};
    for (const std::int64_t id : ids) {
      auto version = state_->pack_in_memory(id);
      if (!version) return Error{version.error()};
      if (version.value()) packed.push_back(std::move(*version.value()));
    }
  }
  std::vector<std::int64_t> indexes(packed.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<std::int64_t>(i);
  return state_->in_transaction(indexes, [&](std::int64_t index) {
    return state_->store_packed(packed[static_cast<std::size_t>(index)]);
  });
}

Result<std::int64_t> HistoryStore::remove(std::span<const std::int64_t> ids) {
  return state_->in_transaction(ids, [this](std::int64_t id) { return state_->remove_one(id); });
}

Result<std::vector<std::int64_t>> HistoryStore::versions_before(std::string_view before) {
  const database::HostStatements host(state_->connection);
  auto query = state_->sql(kVersionsBefore);
  if (!query) return Error{query.error()};
  query.value()->bind(1, before);
  return integers_of<std::int64_t>(*query.value());
}

Result<std::vector<std::int64_t>> HistoryStore::notes_with_versions_before(std::int64_t cutoff) {
  const database::HostStatements host(state_->connection);
  auto query = state_->sql(kNotesWithVersionsBefore);
  if (!query) return Error{query.error()};
  query.value()->bind(1, cutoff);
  return integers_of<std::int64_t>(*query.value());
}

Result<std::vector<HistoryStore::Dated>> HistoryStore::dated_versions(std::int64_t note) {
  const database::HostStatements host(state_->connection);
  auto query = state_->sql(kDatedVersions);
  if (!query) return Error{query.error()};
  query.value()->bind(1, note);
  std::vector<Dated> versions;
  for (;;) {
    auto row = query.value()->step();
    if (!row) return Error{row.error()};
    if (!row.value()) return versions;
    versions.push_back({query.value()->integer(0), query.value()->integer(1)});
  }
}

Result<std::vector<std::int64_t>> HistoryStore::trash_entries_before(std::int64_t cutoff) {
  const database::HostStatements host(state_->connection);
  auto query = state_->sql(kTrashBefore);
  if (!query) return Error{query.error()};
  query.value()->bind(1, cutoff);
  return integers_of<std::int64_t>(*query.value());
}

Result<std::int64_t> HistoryStore::empty_trash_entry(std::int64_t note, std::int64_t cutoff) {
  const std::int64_t one[] = {note};
  std::int64_t versions = 0;
  auto emptied = state_->in_transaction(one, [&](std::int64_t id) -> Result<bool> {
    auto count = state_->single_integer(kVersionsOfTrashed, id);
    if (!count) return Error{count.error()};
    auto erase = state_->sql(kEmptyTrashEntry);
    if (!erase) return Error{erase.error()};
    erase.value()->bind(1, id).bind(2, cutoff);
    if (auto erased = erase.value()->run(); !erased) return Error{erased.error()};
    const bool gone = sqlite3_changes(state_->connection.handle()) > 0;
    versions = gone ? count.value() : 0;
    return gone;
  });
  if (!emptied) return Error{emptied.error()};
  return versions;
}

Result<std::int64_t> HistoryStore::forget_in_search(std::int64_t notes) {
  std::vector<std::int64_t> stale;
  {
    const database::HostStatements host(state_->connection);
    auto query = state_->sql(kStaleInSearch);
    if (!query) return Error{query.error()};
    query.value()->bind(1, notes);
    auto ids = integers_of<std::int64_t>(*query.value());
    if (!ids) return Error{ids.error()};
    stale = std::move(ids.value());
  }
  return state_->in_transaction(stale, [this](std::int64_t id) -> Result<bool> {
    auto forget = state_->sql(kForgetInSearch);
    if (!forget) return Error{forget.error()};
    forget.value()->bind(1, id);
    if (auto run = forget.value()->run(); !run) return Error{run.error()};
    return true;
  });
}

Result<std::int64_t> HistoryStore::release_free_pages() {
  const database::HostStatements host(state_->connection);
  auto mode = state_->single_integer(kAutoVacuum);
  if (!mode) return Error{mode.error()};
  if (mode.value() != kIncrementalVacuum) return 0;
  auto before = state_->single_integer(kFreePages);
  if (!before) return Error{before.error()};
  if (before.value() == 0) return 0;
  auto released = state_->writing([&]() -> Result<std::int64_t> {
    const database::HostStatements writer(state_->connection);
    auto release = state_->sql(kReleasePages);
    if (!release) return Error{release.error()};
    if (auto run = release.value()->run(); !run) return Error{run.error()};
    return 0;
  });
  if (!released) return Error{released.error()};
  auto after = state_->single_integer(kFreePages);
  if (!after) return Error{after.error()};
  return before.value() - after.value();
}

Result<std::int64_t> HistoryStore::waiting_in_search() {
  const database::HostStatements host(state_->connection);
  return state_->single_integer(kWaitingInSearch);
}

Result<std::int64_t> HistoryStore::setting(std::string_view name, std::int64_t fallback) {
  const database::HostStatements host(state_->connection);
  auto query = state_->sql(kSetting);
  if (!query) return Error{query.error()};
  query.value()->bind(1, name);
  auto row = query.value()->step();
  if (!row) return Error{row.error()};
  return row.value() && !query.value()->is_null(0) ? query.value()->integer(0) : fallback;
}

Result<std::optional<std::string>> HistoryStore::normal_date(std::string_view text) {
  const database::HostStatements host(state_->connection);
  auto query = state_->sql(kNormalDate);
  if (!query) return Error{query.error()};
  query.value()->bind(1, text);
  auto row = query.value()->step();
  if (!row) return Error{row.error()};
  if (!row.value() || query.value()->is_null(0)) return std::optional<std::string>();
  return std::optional<std::string>(std::string(query.value()->bytes(0)));
}

}  // namespace lumra::history
