/*
 * Tests how select_query and execute_query bind a JSON array of values to ?, ?N and $N
 * placeholders numbered from 1. A placeholder with no matching value gets NULL. Numbers bind as
 * reals, booleans as "true" or "false", and arrays and objects as their JSON text. Named
 * placeholders are refused with error texts. The select() helper returns either the parsed rows or
 * an "error: …" string, so one EXPECT_EQ covers both outcomes.
 */
#include "database/binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/connection.hpp"
#include "database/query.hpp"
#include "fixtures.hpp"

namespace lumra::database {
namespace {

using nlohmann::json;

class Binding : public testing::ConnectionFixture {
 protected:
  json select(std::string_view query, const json& values) {
    auto rows = select_query(*connection, query, values);
    return rows ? json::parse(rows.value()) : json("error: " + rows.error());
  }
};

TEST_F(Binding, PlaceholdersTakeTheirValues) {
  struct Case {
    const char* query;
    json values;
    const char* rows;
  };
  // Traced: in "? , $2, ?" with x and y, the second bare ? is number 2, so c is y. A value beyond
  // the end, as with $3 given one value, also nulls every later placeholder of that statement,
  // including $1. 9007199254740993 becomes 9007199254740992.0 because it is bound as a double.
  // SQLite's length() of text stops at the embedded NUL, giving 1.
  const std::vector<Case> cases = {
      {"SELECT $1 AS a, $1 AS b", {"x"}, R"([{"a":"x","b":"x"}])"},
      {"SELECT ?2 AS a, ?1 AS b", {"x", "y"}, R"([{"a":"y","b":"x"}])"},
      {"SELECT ? AS a, ? AS b", {"x", "y"}, R"([{"a":"x","b":"y"}])"},
      // Numbered placeholders do not move the count of bare ones.
      {"SELECT ? AS a, $2 AS b, ? AS c", {"x", "y"}, R"([{"a":"x","b":"y","c":"y"}])"},
      // The count goes on across the statements of one text.
      {"SELECT ? AS a; SELECT ? AS b, $1 AS c", {"x", "y"}, R"([{"a":"x"},{"b":"y","c":"x"}])"},
      {"SELECT $01 AS a", {"x"}, R"([{"a":"x"}])"},
      // Beyond the end: NULL, and so is every later placeholder of the statement.
      {"SELECT $2 AS a", {"x"}, R"([{"a":null}])"},
      {"SELECT $3 AS a, $1 AS b", {"x"}, R"([{"a":null,"b":null}])"},
      {"SELECT $99999999999999999999999 AS a", {"x"}, R"([{"a":null}])"},
      {"SELECT ? AS a, ? AS b", {"x"}, R"([{"a":"x","b":null}])"},
      {"SELECT $1 AS a", {"x", "extra"}, R"([{"a":"x"}])"},
      // Every JSON type.
      {"SELECT $1 AS v, typeof($1) AS t", {nullptr}, R"([{"v":null,"t":"null"}])"},
      {"SELECT $1 AS v, typeof($1) AS t", {5}, R"([{"v":5.0,"t":"real"}])"},
      {"SELECT $1 AS v", {9007199254740993}, R"([{"v":9007199254740992.0}])"},
      {"SELECT $1 AS v", {-1.25}, R"([{"v":-1.25}])"},
      {"SELECT $1 AS v, typeof($1) AS t", {"5"}, R"([{"v":"5","t":"text"}])"},
      {"SELECT $1 AS a, $2 AS b", {true, false}, R"([{"a":"true","b":"false"}])"},
      {"SELECT $1 AS v", json::array({json::array({1, "a b", nullptr})}), R"([{"v":"[1,\"a b\",null]"}])"},
      {"SELECT $1 AS v", json::array({json::object({{"k", {1, 2}}})}), R"([{"v":"{\"k\":[1,2]}"}])"},
      {"SELECT length($1) AS n", {std::string("a\0b", 3)}, R"([{"n":1}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(select(c.query, c.values), json::parse(c.rows));
  }
}

// The prefix is shared by every refusal. The $5, :late case shows that a placeholder beyond the
// values does not stop a later name from being checked. $0 is refused because numbering starts at
// 1.
TEST_F(Binding, RefusedPlaceholderNames) {
  const std::string prefix = "error: encountered unexpected or invalid data: ";
  struct Case {
    const char* query;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"SELECT :name", prefix + "unsupported SQL parameter format: :name"},
      {"SELECT @name", prefix + "unsupported SQL parameter format: @name"},
      {"SELECT $name", prefix + "parameters with non-integer names are not currently supported: $name"},
      {"SELECT $1a", prefix + "parameters with non-integer names are not currently supported: $1a"},
      // Reported even after a placeholder beyond the values.
      {"SELECT $5, :late", prefix + "unsupported SQL parameter format: :late"},
      {"SELECT $0", prefix + "parameter $0 refers to no value; values are numbered from 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(select(c.query, {"x"}), json(c.expected));
  }
}

// The rows (1, true) and (2.5, 5) bind as reals 1.0, 2.5, 5.0 and the text "true". INTEGER
// affinity turns 1.0 into 1 but keeps 2.5. TEXT affinity stores 5.0 as "5.0".
TEST_F(Binding, ValuesFollowColumnAffinity) {
  ASSERT_TRUE(execute_query(*connection, "CREATE TABLE t (i INTEGER, s TEXT)", json::array()));
  ASSERT_TRUE(execute_query(*connection, "INSERT INTO t VALUES ($1, $2), ($3, $4)", {1, true, 2.5, 5}));
  EXPECT_EQ(select("SELECT i, s FROM t WHERE i = $1", {1}), json::parse(R"([{"i":1,"s":"true"}])"));
  EXPECT_EQ(select("SELECT i, s FROM t WHERE i > $1", {2}), json::parse(R"([{"i":2.5,"s":"5.0"}])"));
}

// The same query text run again with no values gets NULL, not the previous "first".
TEST_F(Binding, AReusedStatementStartsWithoutTheLastValues) {
  EXPECT_EQ(select("SELECT $1 AS v", {"first"}), json::parse(R"([{"v":"first"}])"));
  EXPECT_EQ(select("SELECT $1 AS v", json::array()), json::parse(R"([{"v":null}])"));
}

// 250 wraps around [] give 251 levels, whose JSON text has 251 '[' and 251 ']', so its length is
// 502. The 4 MiB text binds as 4,194,304 characters.
TEST_F(Binding, DeepListsAndLargeTextsBindWhole) {
  json deep = json::array();
  for (int i = 0; i < 250; ++i) deep = json::array({deep});
  const std::string big(4 * 1024 * 1024, 'q');
  EXPECT_EQ(select("SELECT length($1) AS d, length($2) AS b", {deep, big}),
            json::parse(R"([{"d":)" + std::to_string(2 * 251) + R"(,"b":4194304}])"));
}

}  // namespace
}  // namespace lumra::database
