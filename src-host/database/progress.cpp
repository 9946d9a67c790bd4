#include "database/progress.hpp"

#include <algorithm>
#include <utility>

#include "database/connection.hpp"

namespace lumra::database {

ScanCounter::ScanCounter(sqlite3* db) : db_(db), at_start_(live()) {}

std::int64_t ScanCounter::live() const {
  std::int64_t rows = 0;
  for (sqlite3_stmt* statement = sqlite3_next_stmt(db_, nullptr); statement != nullptr;
       statement = sqlite3_next_stmt(db_, statement)) {
    rows += sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
  }
  return rows;
}

std::int64_t ScanCounter::rows() {
  // A statement alive at the start and finalized since takes its rows
  // along: the count holds at its highest instead of going back.
  highest_ = std::max(highest_, finished_ + live() - at_start_);
  return highest_;
}

void ScanCounter::finishing(sqlite3_stmt* statement) {
  finished_ += sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
}

ProgressWatch::ProgressWatch(Connection& connection, std::function<bool()> tick) : connection_(connection) {
  connection_.watch(std::move(tick));
}

ProgressWatch::~ProgressWatch() { connection_.watch(nullptr); }

}  // namespace lumra::database
