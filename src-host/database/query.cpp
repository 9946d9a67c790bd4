#include "database/query.hpp"

#include <chrono>
#include <functional>

#include "database/binding.hpp"
#include "database/connection.hpp"
#include "database/errors.hpp"
#include "database/rows.hpp"

namespace lumra::database {
namespace {

using StatementRunner = std::function<Result<void>(sqlite3_stmt*)>;

Result<void> for_each_statement(Connection& connection, std::string_view query, const nlohmann::json& values,
                                const StatementRunner& run) {
  // SQLite would stop reading at a NUL and silently drop the rest.
  if (query.find('\0') != std::string_view::npos) return Error{invalid_data("the query contains a NUL character")};
  std::size_t next_bare = 0;
  std::string_view rest = query;
  while (!rest.empty()) {
    std::size_t consumed = 0;
    // One statement at a time: each is prepared after the previous one ran,
    // so it sees the schema changes of those before it.
    auto prepared = connection.prepare(rest, consumed);
    if (!prepared) return Error{prepared.error()};
    rest.remove_prefix(consumed);
    sqlite3_stmt* statement = prepared->get();
    if (statement == nullptr) {
      if (consumed == 0) break;
      continue;  // an empty statement such as a lone ";"
    }
    if (auto bound = bind_values(statement, values, next_bare); !bound) return bound;
    const StatementBudget budget(connection);
    if (auto ran = run(statement); !ran) return Error{connection.explain(ran.error())};
  }
  return {};
}

}  // namespace

Result<ExecuteOutcome> execute_query(Connection& connection, std::string_view query, const nlohmann::json& values) {
  sqlite3* db = connection.handle();
  ExecuteOutcome outcome;
  auto ran = for_each_statement(connection, query, values, [&](sqlite3_stmt* statement) -> Result<void> {
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    int stepped = sqlite3_step(statement);
    // A write that met a host job's long transaction (an import) waits for
    // its end and runs again, outside a transaction of the page's own only
    // (there, the page's earlier statements would have to run again too).
    while ((stepped & 0xff) == SQLITE_BUSY && sqlite3_get_autocommit(db)) {
      const auto waiting = std::chrono::steady_clock::now();
      if (!LongWrite::wait_for_end()) break;
      connection.not_counted(std::chrono::steady_clock::now() - waiting);
      sqlite3_reset(statement);
      stepped = sqlite3_step(statement);
    }
    while (stepped == SQLITE_ROW) stepped = sqlite3_step(statement);
    if (stepped != SQLITE_DONE) return Error{last_error(db)};
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE;
    // only a statement that changed something contributes it.
    if (sqlite3_total_changes64(db) != before) outcome.rows_affected += static_cast<std::uint64_t>(sqlite3_changes64(db));
    return {};
  });
  if (!ran) return Error{ran.error()};
  outcome.last_insert_id = sqlite3_last_insert_rowid(db);
  return outcome;
}

Result<std::string> select_query(Connection& connection, std::string_view query, const nlohmann::json& values,
                                 std::size_t max_bytes) {
  RowsWriter rows(max_bytes);
  auto ran = for_each_statement(connection, query, values,
                                [&](sqlite3_stmt* statement) { return rows.append_rows(statement); });
  if (!ran) return Error{ran.error()};
  return rows.finish();
}

}  // namespace lumra::database
