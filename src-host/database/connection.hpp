#pragma once
// One SQLite connection with the service's settings, the checks on the
// page's SQL, and its cache of prepared statements. Not thread-safe: a
// connection is used by one thread at a time (the pool leases it
// exclusively); nothing here locks.

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.hpp"
#include "database/limits.hpp"
#include "database/statement.hpp"

namespace lumra::database {

inline constexpr std::size_t kStatementCacheCapacity = 100;
inline constexpr int kBusyTimeoutMs = 5000;
// While a host job holds the write lock for a long transaction (an import),
// the page's write that found the lock busy waits for the job's end, up to
// this long, and runs again: a save made meanwhile goes in once the job ends
// rather than failing.
inline constexpr int kLongWriteWaitMs = 30 * 60 * 1000;

// While alive, a host job in this process is writing one long transaction.
class LongWrite {
 public:
  LongWrite();
  ~LongWrite();
  LongWrite(const LongWrite&) = delete;
  LongWrite& operator=(const LongWrite&) = delete;
  // Waits until no LongWrite is alive (at most kLongWriteWaitMs): true when
  // one was alive and has ended, false when none was or the wait ran out.
  static bool wait_for_end();
};

// The service's error text for the last failure on `db`.
std::string last_error(sqlite3* db);

// Creates the database file at `file` and switches it to write-ahead logging
// before the creating connection closes.
Result<void> create_database_file(const std::filesystem::path& file);

// Least-recently-used prepared statements keyed by their SQL text.
class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  sqlite3_stmt* find(std::string_view sql);
  // Keeps `statement`, dropping the least recently used entry when full;
  // the handle now held under `sql`.
  sqlite3_stmt* insert(std::string sql, Statement statement);
  void clear();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string sql;
    Statement statement;
  };
  std::size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

class Connection {
 public:
  // Opens the existing database `file`: foreign keys on, 5 s busy timeout,
  // extended result codes, SQLite's defensive mode on, extension loading
  // off, and the checks of statement_policy.hpp on every statement. Each
  // statement run under a StatementBudget may take `statement_time`.
  static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file,
                                                  std::chrono::milliseconds statement_time = Limits{}.statement_time);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }

  // Runs SQL without values (one or more statements), for the service's own
  // fixed statements.
  Result<void> exec(const char* sql);

  // Prepares the first statement of the page's `text`. `consumed` receives
  // the number of bytes it covers. An empty statement (text of only blanks
  // or comments) yields a StatementUse without a statement. A text that is
  // one statement comes from the cache when it was prepared on this
  // connection before.
  Result<StatementUse> prepare(std::string_view text, std::size_t& consumed);

  // `error` (SQLite's text for a failure), or the reason the checks or the
  // budget stopped the statement when they did.
  std::string explain(std::string error) const;

  // A cheap round trip through SQLite, used before the pool hands it out.
  bool alive();
  // A transaction left open by the page's own BEGIN is rolled back before the
  // connection goes back to the pool, so it holds no lock while idle.
  void end_open_transaction();

  std::size_t cached_statements() const { return cache_.size(); }

  // While set, called from SQLite's progress handler every few thousand
  // virtual machine steps, the host's own statements included; answering
  // true interrupts the running statement. See ProgressWatch.
  void watch(std::function<bool()> tick);

  // Time the running statement spent waiting for another writer: it does
  // not count against the statement's budget.
  void not_counted(std::chrono::steady_clock::duration waited);

  // The state the authorizer and the progress handler read.
  struct Checks;

 private:
  friend class StatementBudget;
  friend class HostStatements;
  Connection(sqlite3* db, std::chrono::milliseconds statement_time);
  sqlite3* db_;
  std::unique_ptr<Checks> checks_;
  StatementCache cache_;
};

// While alive, the statement running on the connection may take its time
// budget; past it, SQLite interrupts the statement.
class StatementBudget {
 public:
  explicit StatementBudget(Connection& connection);
  ~StatementBudget();
  StatementBudget(const StatementBudget&) = delete;
  StatementBudget& operator=(const StatementBudget&) = delete;

 private:
  Connection& connection_;
};

// While alive, the connection runs the host's own statements (migrations,
// checks): the page's checks and the time budget do not apply.
class HostStatements {
 public:
  explicit HostStatements(Connection& connection);
  ~HostStatements();
  HostStatements(const HostStatements&) = delete;
  HostStatements& operator=(const HostStatements&) = delete;

 private:
  Connection& connection_;
};

}  // namespace lumra::database
