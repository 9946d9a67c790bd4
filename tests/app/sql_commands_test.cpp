/*
 * Checks that the sql command group outlives the caller's handle on the database service, and that
 * each handler (load, execute, select, close) reads its arguments from the JSON it is given. It
 * also covers the refusal after close and the refusal of a name with a path separator.
 */
#include "app/sql_commands.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "database/errors.hpp"
#include "database/service_harness.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

TEST(SqlCommands, HandlersReadTheirArgumentsAndKeepTheServiceAlive) {
  database::testing::TempFolder home;
  auto service = std::make_shared<database::Service>(
      [&]() -> std::optional<std::filesystem::path> { return home.path(); }, "com.app.lumra");
  const bridge::CommandGroup group = sql_commands(service);
  // The handlers hold the service on their own.
  service.reset();
  ASSERT_EQ(group.name, "sql");
  // Finds the command by name and runs it synchronously, parsing a success as JSON and turning a
  // failure into an "error: " string; a name not in the group yields "missing command".
  auto run = [&](std::string_view name, const json& args) -> json {
    for (const auto& command : group.commands) {
      if (command.name != name) continue;
      const bridge::CommandResult result = command.run(args);
      if (!result) return "error: " + result.error();
      return json::parse(result.value().text);
    }
    return "missing command";
  };
  EXPECT_EQ(run("load", {{"db", "sqlite:h.db"}}), json("sqlite:h.db"));
  EXPECT_EQ(run("execute", {{"db", "sqlite:h.db"}, {"query", "CREATE TABLE t (x)"}, {"values", json::array()}}),
            json({0, 0}));
  EXPECT_EQ(run("select", {{"db", "sqlite:h.db"}, {"query", "SELECT $1 AS x"}, {"values", {"v"}}}),
            json::parse(R"([{"x":"v"}])"));
  // Close answers true both with a null db here and with no db key below. The load between them
  // reopens the name, and the select after the second close fails with the closed-pool error.
  EXPECT_EQ(run("close", {{"db", nullptr}}), json(true));
  EXPECT_EQ(run("load", {{"db", "sqlite:h.db"}}), json("sqlite:h.db"));
  EXPECT_EQ(run("close", json::object()), json(true));
  EXPECT_EQ(run("select", {{"db", "sqlite:h.db"}, {"query", "SELECT 1"}, {"values", json::array()}}),
            json("error: " + std::string(database::kPoolClosed)));
  EXPECT_EQ(run("load", {{"db", "sqlite:../h.db"}}),
            json("error: invalid database name: sqlite:../h.db: the name holds a path separator; a database name is "
                 "a plain file name in the per-user folder"));
}

}  // namespace
}  // namespace lumra::app
