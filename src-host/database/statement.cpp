/*
 * Owns SQLite prepared-statement handles and lends them out for single uses. A Statement finalizes
 * its handle when destroyed or move-assigned over, and a move leaves the source null. A
 * StatementUse holds either a lent cached handle, reset and unbound when the use ends, or an owned
 * Statement that is finalized with it.
 */
#include "database/statement.hpp"

#include <cstdint>
#include <utility>

#include "database/connection.hpp"
#include "database/errors.hpp"

namespace lumra::database {

Statement::Statement(Statement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Result<Statement> Statement::prepare(sqlite3* db, std::string_view text, std::size_t& consumed) {
  // SQLite takes the length as int; longer texts fail with its own "too
  // big" error rather than being cut short.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    return Error{database_error(SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG))};
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  const int prepared = sqlite3_prepare_v3(db, text.data(), static_cast<int>(text.size()), 0, &statement, &tail);
  // Wrapped before the result is checked, so whatever handle SQLite returned is finalized on every
  // return path.
  Statement owned(statement);
  if (prepared != SQLITE_OK) return Error{last_error(db)};
  // The tail points just past the first statement: for "SELECT 1; SELECT 2" the tail is at index
  // 9, so consumed is 9. A null tail counts the whole text as consumed.
  consumed = tail != nullptr ? static_cast<std::size_t>(tail - text.data()) : text.size();
  return owned;
}

Result<Statement> Statement::prepare(sqlite3* db, std::string_view text) {
  std::size_t consumed = 0;
  return prepare(db, text, consumed);
}

StatementUse StatementUse::lent(sqlite3_stmt* cached) {
  StatementUse use;
  use.lent_ = cached;
  return use;
}

StatementUse StatementUse::owned(Statement statement) {
  StatementUse use;
  use.owned_ = std::move(statement);
  return use;
}

StatementUse::StatementUse(StatementUse&& other) noexcept
    : lent_(std::exchange(other.lent_, nullptr)), owned_(std::move(other.owned_)) {}

StatementUse& StatementUse::operator=(StatementUse&& other) noexcept {
  if (this != &other) {
    // The lent handle this use already holds is reset before it is overwritten; otherwise it would
    // go back to the cache still bound.
    give_back();
    lent_ = std::exchange(other.lent_, nullptr);
    owned_ = std::move(other.owned_);
  }
  return *this;
}

StatementUse::~StatementUse() { give_back(); }

void StatementUse::give_back() {
  if (lent_ == nullptr) return;
  // Only lent handles come here, and both steps let the next borrower start from a clean
  // statement. Owned handles are finalized by owned_ instead.
  sqlite3_reset(lent_);
  sqlite3_clear_bindings(lent_);
  lent_ = nullptr;
}

}  // namespace lumra::database
