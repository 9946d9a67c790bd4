#pragma once
// One SQLite connection with the service's settings and its cache of
// prepared statements. A connection is used by one thread at a time (the
// pool leases it exclusively); nothing here locks.

#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.hpp"

namespace lumra::database {

inline constexpr std::size_t kStatementCacheCapacity = 100;
inline constexpr int kBusyTimeoutMs = 5000;

// The service's error text for the last failure on `db`.
std::string last_error(sqlite3* db);

// Creates the database file at `file` and switches it to write-ahead logging
// before the creating connection closes.
Result<void> create_database_file(const std::filesystem::path& file);

// A statement in use. When it goes out of scope a cached statement is reset
// (bindings cleared) for its next use, any other is finalized.
class StatementUse {
 public:
  StatementUse() = default;
  StatementUse(sqlite3_stmt* statement, bool cached) : statement_(statement), cached_(cached) {}
  StatementUse(StatementUse&& other) noexcept;
  StatementUse& operator=(StatementUse&& other) noexcept;
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  ~StatementUse();

  sqlite3_stmt* get() const { return statement_; }

 private:
  void release();
  sqlite3_stmt* statement_ = nullptr;
  bool cached_ = false;
};

// Least-recently-used prepared statements keyed by their SQL text. Owns and
// finalizes them.
class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() { clear(); }

  sqlite3_stmt* find(std::string_view sql);
  // Takes ownership; finalizes the least recently used entry when full.
  void insert(std::string sql, sqlite3_stmt* statement);
  void clear();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* statement;
  };
  std::size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

class Connection {
 public:
  // Opens the existing database `file`: foreign keys on, 5 s busy timeout,
  // extended result codes.
  static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }

  // Runs SQL without values (one or more statements), for the service's own
  // fixed statements.
  Result<void> exec(const char* sql);

  // Prepares the first statement of `text`. `consumed` receives the number of
  // bytes it covers. An empty statement (text of only blanks or comments)
  // yields a StatementUse without a statement. A text that is one statement
  // comes from the cache when it was prepared on this connection before.
  Result<StatementUse> prepare(std::string_view text, std::size_t& consumed);

  // A cheap round trip through SQLite, used before the pool hands it out.
  bool alive();
  // A transaction left open by the page's own BEGIN is rolled back before the
  // connection goes back to the pool, so it holds no lock while idle.
  void end_open_transaction();

  std::size_t cached_statements() const { return cache_.size(); }

 private:
  explicit Connection(sqlite3* db) : db_(db), cache_(kStatementCacheCapacity) {}
  sqlite3* db_;
  StatementCache cache_;
};

}  // namespace lumra::database
