#pragma once
// Prepared statements: the one owner of SQLite statement handles in the
// service, and the loan of one for a single use. Not thread-safe: a
// statement is used by the thread that leases its connection.

#include <sqlite3.h>

#include <cstddef>
#include <string_view>

#include "core/result.hpp"

namespace lumra::database {

// An owned prepared statement, finalized when destroyed. The connection's
// cache holds these, and so does everything that prepares a statement for
// one use.
class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Prepares the first statement of `text` on `db`; `consumed` receives the
  // number of bytes it covers. Text of only blanks or comments gives an
  // empty Statement. The service's error text on failure.
  static Result<Statement> prepare(sqlite3* db, std::string_view text, std::size_t& consumed);
  // The same for a text holding one statement.
  static Result<Statement> prepare(sqlite3* db, std::string_view text);

  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// One use of a statement: either a cached one, lent and reset (bindings
// cleared) when the use ends, or one prepared for this use alone and
// finalized with it.
class StatementUse {
 public:
  StatementUse() = default;
  static StatementUse lent(sqlite3_stmt* cached);
  static StatementUse owned(Statement statement);
  StatementUse(StatementUse&& other) noexcept;
  StatementUse& operator=(StatementUse&& other) noexcept;
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  ~StatementUse();

  sqlite3_stmt* get() const { return lent_ != nullptr ? lent_ : owned_.get(); }

 private:
  void give_back();
  sqlite3_stmt* lent_ = nullptr;
  Statement owned_;
};

}  // namespace lumra::database
