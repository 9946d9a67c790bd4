/*
 * Runs queries on a fresh database through `select_query` and compares the JSON text it writes
 * character for character, so number formats, escapes and key order all count. The cases cover
 * each SQLite storage class: null, integer, real, text and blob.
 */
#include "database/rows.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <vector>

#include "database/connection.hpp"
#include "database/query.hpp"
#include "fixtures.hpp"

namespace lumra::database {
namespace {

using nlohmann::json;

TEST(RowConversion, ByStorageClass) {
  testing::TempFolder folder;
  const auto connection = testing::fresh_connection(folder.path() / "r.db");
  ASSERT_TRUE(connection);
  // The text '7' goes into an INTEGER column, where affinity stores it as the integer 7;
  // `datetime()` returns text, so `created` is text despite its DATETIME type.
  ASSERT_TRUE(execute_query(*connection,
                            "CREATE TABLE d (created DATETIME, n INTEGER);"
                            "INSERT INTO d VALUES (datetime('2024-01-02 03:04:05'), '7')",
                            json::array()));
  struct Case {
    const char* query;
    const char* text;  // the exact JSON written
  };
  const std::vector<Case> cases = {
      {"SELECT NULL AS v", R"([{"v":null}])"},
      {"SELECT 9223372036854775807 AS v", R"([{"v":9223372036854775807}])"},
      {"SELECT -3 AS v", R"([{"v":-3}])"},
      {"SELECT 1.5 AS v, 2.0 AS w", R"([{"v":1.5,"w":2.0}])"},
      {"SELECT 1e999 AS v, -1e999 AS w", R"([{"v":null,"w":null}])"},
      {"SELECT 'caf\xC3\xA9 \"q\" \\ ' || char(10) || char(0) AS v", R"([{"v":"café \"q\" \\ \n\u0000"}])"},
      {"SELECT CAST(x'C328' AS TEXT) AS v", R"([{"v":null}])"},
      {"SELECT CAST(x'EDA080' AS TEXT) AS v", R"([{"v":null}])"},
      {"SELECT x'00FF10' AS v, x'' AS w", R"([{"v":[0,255,16],"w":[]}])"},
      // Declared types do not matter, storage classes do.
      {"SELECT created, n FROM d", R"([{"created":"2024-01-02 03:04:05","n":7}])"},
      // A repeated name keeps its first place and takes the last value.
      {"SELECT 1 AS a, 2 AS b, 3 AS a", R"([{"a":3,"b":2}])"},
      {"SELECT 1+1, 'x' AS \"odd key\"", R"([{"1+1":2,"odd key":"x"}])"},
      {"SELECT 1 AS a UNION ALL SELECT 2; SELECT 'z' AS b", R"([{"a":1},{"a":2},{"b":"z"}])"},
      {"SELECT 1 AS a WHERE 0", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto rows = select_query(*connection, c.query, json::array());
    ASSERT_TRUE(rows) << rows.error();
    // The comparison is against the raw string, so 2.0 must stay "2.0" and not become "2".
    EXPECT_EQ(rows.value(), c.text);
  }
}

}  // namespace
}  // namespace lumra::database
