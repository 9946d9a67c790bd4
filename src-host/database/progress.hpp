#pragma once
// Progress of long work on a connection: the migrations of a library made by
// an older version (a first search index at 100,000 notes takes most of a
// minute), and later any other whole-library pass. What runs, and how far
// it is when the work counts rows; the host sends the reports to the page
// and the log.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace lumra::database {

class Connection;

struct WorkProgress {
  std::string work;     // the whole work: "migration"
  std::string subject;  // what it works on: a database's URL
  std::string step;  // the part running now, named for logs
  int step_number = 0;  // from 1
  int steps = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;  // 0: the step counts nothing
  std::string unit;        // what done and total count: "notes"
};

// Called on the thread doing the work, from inside SQLite's progress
// handler: it must not use that connection.
using ProgressSink = std::function<void(const WorkProgress&)>;

// Reports of one step at most this often (its start and end always).
inline constexpr std::chrono::milliseconds kProgressInterval{100};

// Rows walked by full table scans on a connection since it was made: the
// statements the caller runs itself and the ones SQLite runs for them (a
// full-text index reading its content table), from the statements' own
// counters. Not thread-safe; read from the connection's own thread.
class ScanCounter {
 public:
  explicit ScanCounter(sqlite3* db);
  // Rows walked so far; never goes down.
  std::int64_t rows();
  // Keeps the rows of the caller's statement, which is about to be
  // finalized.
  void finishing(sqlite3_stmt* statement);

 private:
  std::int64_t live() const;
  sqlite3* db_;
  std::int64_t at_start_;
  std::int64_t finished_ = 0;
  std::int64_t highest_ = 0;
};

// While alive, `tick` is called from the connection's progress handler
// (every few thousand virtual machine steps of any statement on it);
// answering true interrupts the running statement, which fails with
// SQLITE_INTERRUPT. One watch per connection at a time.
class ProgressWatch {
 public:
  ProgressWatch(Connection& connection, std::function<bool()> tick);
  ~ProgressWatch();
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

 private:
  Connection& connection_;
};

}  // namespace lumra::database
