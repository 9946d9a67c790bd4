#include "database/connection.hpp"

#include <cctype>
#include <cstdint>
#include <utility>

#include "database/errors.hpp"

namespace lumra::database {
namespace {

// Texts larger than this are prepared each time rather than kept as keys.
constexpr std::size_t kLargestCachedText = 64 * 1024;

bool is_blank(std::string_view text) {
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Opens `file` with extended result codes and the busy timeout, then runs
// `setup`; the handle, or the error with the handle closed.
Result<sqlite3*> open_handle(const std::filesystem::path& file, int flags, const char* setup) {
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (opened == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) == SQLITE_OK) return db;
  }
  std::string error = db != nullptr ? last_error(db) : database_error(opened, sqlite3_errstr(opened));
  sqlite3_close_v2(db);
  return Error{std::move(error)};
}

}  // namespace

std::string last_error(sqlite3* db) { return database_error(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

Result<void> create_database_file(const std::filesystem::path& file) {
  // Another process may create the same file at the same moment; the pragma
  // then simply finds WAL already set.
  auto db = open_handle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "PRAGMA journal_mode = WAL");
  if (!db) return Error{db.error()};
  sqlite3_close_v2(db.value());
  return {};
}

StatementUse::StatementUse(StatementUse&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), cached_(other.cached_) {}

StatementUse& StatementUse::operator=(StatementUse&& other) noexcept {
  if (this != &other) {
    release();
    statement_ = std::exchange(other.statement_, nullptr);
    cached_ = other.cached_;
  }
  return *this;
}

StatementUse::~StatementUse() { release(); }

void StatementUse::release() {
  if (statement_ == nullptr) return;
  if (cached_) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  } else {
    sqlite3_finalize(statement_);
  }
  statement_ = nullptr;
}

sqlite3_stmt* StatementCache::find(std::string_view sql) {
  const auto found = index_.find(sql);
  if (found == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->statement;
}

void StatementCache::insert(std::string sql, sqlite3_stmt* statement) {
  if (capacity_ == 0) {
    sqlite3_finalize(statement);
    return;
  }
  if (entries_.size() >= capacity_) {
    Entry& oldest = entries_.back();
    index_.erase(oldest.sql);
    sqlite3_finalize(oldest.statement);
    entries_.pop_back();
  }
  entries_.push_front({std::move(sql), statement});
  index_.emplace(entries_.front().sql, entries_.begin());
}

void StatementCache::clear() {
  index_.clear();
  for (Entry& entry : entries_) sqlite3_finalize(entry.statement);
  entries_.clear();
}

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& file) {
  // Multi-thread mode: the pool guarantees one user at a time.
  auto db = open_handle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, "PRAGMA foreign_keys = ON");
  if (!db) return Error{db.error()};
  return std::unique_ptr<Connection>(new Connection(db.value()));
}

Connection::~Connection() {
  cache_.clear();
  sqlite3_close_v2(db_);
}

Result<void> Connection::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Error{last_error(db_)};
  return {};
}

Result<StatementUse> Connection::prepare(std::string_view text, std::size_t& consumed) {
  if (sqlite3_stmt* cached = cache_.find(text)) {
    consumed = text.size();
    return StatementUse(cached, true);
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  // SQLite takes the length as int; longer texts fail below with its own
  // "too big" error rather than being cut short.
  const int length = text.size() > static_cast<std::size_t>(INT32_MAX) ? -1 : static_cast<int>(text.size());
  if (length < 0) return Error{database_error(SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG))};
  const int prepared = sqlite3_prepare_v3(db_, text.data(), length, 0, &statement, &tail);
  if (prepared != SQLITE_OK) {
    sqlite3_finalize(statement);
    return Error{last_error(db_)};
  }
  consumed = tail != nullptr ? static_cast<std::size_t>(tail - text.data()) : text.size();
  if (statement == nullptr) return StatementUse();
  if (is_blank(text.substr(consumed)) && text.size() <= kLargestCachedText) {
    consumed = text.size();
    cache_.insert(std::string(text), statement);
    return StatementUse(statement, true);
  }
  return StatementUse(statement, false);
}

bool Connection::alive() { return sqlite3_exec(db_, "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK; }

void Connection::end_open_transaction() {
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace lumra::database
