#pragma once
// The few statements the library's jobs run on app.db, prepared once per job
// on the job's own connection. Not thread-safe: one job, one thread.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/connection.hpp"
#include "database/statement.hpp"

namespace lumra::library {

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
  Sql& bind_null(int index) {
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
  // Runs a statement to its end and resets it for the next use.
  Result<void> run() {
    Result<bool> stepped = false;
    do stepped = step();
    while (stepped && stepped.value());
    sqlite3_reset(get());
    if (!stepped) return Error{stepped.error()};
    return {};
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
  // Rows visited by a full table scan in this statement so far.
  std::int64_t scan_steps() const { return sqlite3_stmt_status(get(), SQLITE_STMTSTATUS_FULLSCAN_STEP, 0); }

  sqlite3_stmt* get() const { return statement_.get(); }

 private:
  Sql(sqlite3* db, database::Statement statement) : db_(db), statement_(std::move(statement)) {}
  sqlite3* db_;
  database::Statement statement_;
};

// Runs one statement without values.
inline Result<void> run_sql(database::Connection& connection, std::string_view text) {
  auto statement = Sql::prepare(connection, text);
  if (!statement) return Error{statement.error()};
  return statement->run();
}

}  // namespace lumra::library
