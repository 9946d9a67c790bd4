/*
 * Tests the per-statement time limit, the size limit on one answer and the cap on loaded
 * databases, each answered with its fixed error text. It also tests that a huge blob is refused
 * without being built, and that migrations registered by the host run outside the time limit.
 * ServiceHarness runs the service with the given limits and returns each answer as JSON.
 */
#include "database/limits.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/errors.hpp"
#include "service_harness.hpp"

namespace lumra::database {
namespace {

using nlohmann::json;
using testing::ServiceHarness;

// A recursive CTE with no LIMIT never finishes, so only the time limit can end it.
constexpr std::string_view kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";

// Small enough that the tests reach each limit quickly: 50 ms per statement, 1000 bytes per
// answer, 2 loaded databases.
Limits small_limits() {
  Limits limits;
  limits.statement_time = std::chrono::milliseconds(50);
  limits.result_bytes = 1000;
  limits.loaded_databases = 2;
  return limits;
}

TEST(Limits, EachIsAnsweredWithItsText) {
  ServiceHarness harness({}, small_limits());
  ASSERT_EQ(harness.load("sqlite:a.db"), json("sqlite:a.db"));
  // Creates table t with 200 rows via LIMIT 200. The count is small but their JSON is well over
  // 1000 bytes.
  harness.execute("sqlite:a.db", "CREATE TABLE t (x); INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 200) SELECT x FROM c");
  const std::string timed_out = "error: statement interrupted: it ran longer than the 50 ms one statement may take";
  const std::string too_large =
      "error: result refused: it is larger than the 1000 bytes one answer may hold; select fewer rows or columns";
  struct Case {
    const char* name;
    std::function<json()> call;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"endless select", [&] { return harness.select("sqlite:a.db", kEndless); }, timed_out},
      {"endless execute", [&] { return harness.execute("sqlite:a.db", kEndless); }, timed_out},
      {"endless second statement", [&] { return harness.select("sqlite:a.db", "SELECT 1 AS x; " + std::string(kEndless)); },
       timed_out},
      {"many small rows", [&] { return harness.select("sqlite:a.db", "SELECT x FROM t"); }, too_large},
      {"one large text", [&] { return harness.select("sqlite:a.db", "SELECT printf('%.2000c', 'a') AS t"); }, too_large},
      {"one large blob", [&] { return harness.select("sqlite:a.db", "SELECT zeroblob(600) AS b"); }, too_large},
      {"rows that fit", [&] { return harness.select("sqlite:a.db", "SELECT count(*) AS n FROM t"); },
       json::parse(R"([{"n":200}])").dump()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json answer = c.call();
    // Error answers are JSON strings; other answers are compared as dumped JSON text.
    EXPECT_EQ(answer.is_string() ? answer.get<std::string>() : answer.dump(), c.expected);
  }
}

TEST(Limits, A200MegabyteBlobIsRefusedBeforeItIsBuilt) {
  ServiceHarness harness;  // the default limits
  ASSERT_EQ(harness.load("sqlite:a.db"), json("sqlite:a.db"));
  // 200 * 1024 * 1024 = 209715200 bytes, far over the default limit.
  EXPECT_EQ(harness.select("sqlite:a.db", "SELECT zeroblob(200 * 1024 * 1024) AS b"),
            json("error: " + result_too_large(Limits{}.result_bytes)));
  // The connection still answers normally after the refusal.
  EXPECT_EQ(harness.select("sqlite:a.db", "SELECT 1 AS x"), json::parse(R"([{"x":1}])"));
}

TEST(Limits, LoadedDatabasesAreCountedWhileTheirPoolIsOpen) {
  ServiceHarness harness({}, small_limits());
  ASSERT_EQ(harness.load("sqlite:a.db"), json("sqlite:a.db"));
  ASSERT_EQ(harness.load("sqlite:b.db"), json("sqlite:b.db"));
  // The third load is refused while a and b are open, and the check below shows no file was
  // created for it.
  EXPECT_EQ(harness.load("sqlite:c.db"),
            json("error: database refused: 2 databases are already loaded; close one first"));
  EXPECT_FALSE(std::filesystem::exists(harness.folder() / "c.db"));
  // Loading a loaded one again replaces it and needs no room.
  EXPECT_EQ(harness.load("sqlite:b.db"), json("sqlite:b.db"));
  // Closing a frees its place for c.
  ASSERT_TRUE(harness.service().close("sqlite:a.db"));
  EXPECT_EQ(harness.load("sqlite:c.db"), json("sqlite:c.db"));
}

TEST(Limits, TheHostsOwnMigrationsHaveNoBudget) {
  Limits limits;
  // 1 ms is far too short for the 300000-row migration below if it were counted.
  limits.statement_time = std::chrono::milliseconds(1);
  ServiceHarness harness({}, limits);
  harness.service().register_migrations(
      "sqlite:m.db", {{1, "slow", "CREATE TABLE n AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                  "LIMIT 300000) SELECT count(*) AS total FROM c;"}});
  EXPECT_EQ(harness.load("sqlite:m.db"), json("sqlite:m.db"));
  // The migration ran to completion: all 300000 rows were counted despite the 1 ms limit.
  EXPECT_EQ(harness.select("sqlite:m.db", "SELECT total FROM n"), json::parse(R"([{"total":300000}])"));
}

}  // namespace
}  // namespace lumra::database
