#pragma once
// Running the page's SQL text on one connection: every statement of the
// text in order, all drawing on the same values, each under the
// connection's checks and time budget. Thread-safe as far as the connection
// is: one caller per connection.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "database/limits.hpp"

namespace lumra::database {

class Connection;

struct ExecuteOutcome {
  std::uint64_t rows_affected = 0;  // summed over the statements
  std::int64_t last_insert_id = 0;  // the connection's, after the last statement
};

// Runs every statement, discarding rows.
Result<ExecuteOutcome> execute_query(Connection& connection, std::string_view query, const nlohmann::json& values);

// Runs every statement and answers the JSON text of all their rows, or the
// result-too-large error once that text would pass `max_bytes`.
Result<std::string> select_query(Connection& connection, std::string_view query, const nlohmann::json& values,
                                 std::size_t max_bytes = Limits{}.result_bytes);

}  // namespace lumra::database
