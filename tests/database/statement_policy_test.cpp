/*
 * Checks the statement policy at three levels. The pure check_pragma and check_action functions
 * are driven with tables of cases. A service harness then sends page SQL through both execute and
 * select and compares exact refusal texts. A raw connection shows SQLite's defensive mode holding
 * by itself. The fixture loads the app database with its migrations and inserts one folder before
 * each test, so later tests can rely on folder id 1. At the harness level every error comes back
 * as one JSON string starting with "error: ".
 */
#include "database/statement_policy.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "service_harness.hpp"

namespace lumra::database {
namespace {

using nlohmann::json;
using testing::RawDatabase;
using testing::ServiceHarness;

// Database name given to the harness; a successful load answers with this same name as JSON, as
// SetUp checks.
constexpr std::string_view kApp = "sqlite:app.db";
const std::string kOnlyReads =
    "is not allowed; only reading foreign_keys, journal_mode, integrity_check, quick_check, data_version is";

// An empty refusal means check_pragma must succeed. Name matching ignores case, since FOREIGN_KEYS
// passes. integrity_check and quick_check accept an argument, while foreign_keys, journal_mode and
// data_version are refused as soon as one is given. An empty name still gets the generic refusal,
// with two spaces where the name would be.
TEST(PragmaCheck, AllowsOnlyTheListedReads) {
  struct Case {
    const char* name;
    std::optional<std::string_view> argument;
    std::string refusal;  // empty: allowed
  };
  const std::vector<Case> cases = {
      {"foreign_keys", std::nullopt, ""},
      {"FOREIGN_KEYS", std::nullopt, ""},
      {"journal_mode", std::nullopt, ""},
      {"integrity_check", std::nullopt, ""},
      {"integrity_check", "5", ""},
      {"quick_check", "note", ""},
      {"data_version", std::nullopt, ""},
      {"foreign_keys", "OFF", "statement refused: PRAGMA foreign_keys may be read but not set"},
      {"journal_mode", "OFF", "statement refused: PRAGMA journal_mode may be read but not set"},
      {"data_version", "1", "statement refused: PRAGMA data_version may be read but not set"},
      {"query_only", "ON", "statement refused: PRAGMA query_only " + kOnlyReads},
      {"query_only", std::nullopt, "statement refused: PRAGMA query_only " + kOnlyReads},
      {"writable_schema", "ON", "statement refused: PRAGMA writable_schema " + kOnlyReads},
      {"schema_version", "7", "statement refused: PRAGMA schema_version " + kOnlyReads},
      {"synchronous", "OFF", "statement refused: PRAGMA synchronous " + kOnlyReads},
      {"temp_store_directory", "'/tmp'", "statement refused: PRAGMA temp_store_directory " + kOnlyReads},
      {"table_info", "note", "statement refused: PRAGMA table_info " + kOnlyReads},
      {"", std::nullopt, "statement refused: PRAGMA  " + kOnlyReads},
  };
  for (const Case& c : cases) {
    // A missing argument is traced as "-", so cases with and without an argument can be told apart
    // in a failure.
    SCOPED_TRACE(std::string(c.name) + " " + std::string(c.argument.value_or("-")));
    const auto checked = check_pragma(c.name, c.argument);
    if (c.refusal.empty()) {
      // On an unexpected refusal the error text is printed, which shows which rule fired.
      EXPECT_TRUE(checked) << checked.error();
    } else {
      // ASSERT ends the test here, so error() is never read on a success value.
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.refusal);
    }
  }
}

// Feeds check_action SQLite authorizer action codes with a first argument, database name and
// phase. An attach passes only while Running with an empty file name, as in a plain VACUUM's own
// copy. It is refused while Preparing, with a named file, or with no name at all. A temp object is
// refused whether it comes from a temp action code or from a database named temp in any case.
// Writes to note_search_deferred are refused in main but allowed in vacuum_db.
TEST(ActionCheck, RefusesAttachmentsAndTemporaryObjects) {
  using Phase = StatementPhase;
  struct Case {
    const char* name;
    int action;
    std::optional<std::string_view> first;
    std::optional<std::string_view> database;
    // Preparing or Running: the stage of the statement at which the authorizer call in the case is
    // made.
    Phase phase;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"plain VACUUM's own copy", SQLITE_ATTACH, "", std::nullopt, Phase::Running, true},
      {"VACUUM INTO", SQLITE_ATTACH, "/tmp/copy.db", std::nullopt, Phase::Running, false},
      {"VACUUM INTO a computed name", SQLITE_ATTACH, std::nullopt, std::nullopt, Phase::Running, false},
      {"ATTACH a file", SQLITE_ATTACH, "/tmp/other.db", std::nullopt, Phase::Preparing, false},
      {"ATTACH an empty name", SQLITE_ATTACH, "", std::nullopt, Phase::Preparing, false},
      {"DETACH", SQLITE_DETACH, "main", std::nullopt, Phase::Preparing, false},
      {"temp table", SQLITE_CREATE_TEMP_TABLE, "t", "temp", Phase::Preparing, false},
      {"temp trigger", SQLITE_CREATE_TEMP_TRIGGER, "t", "temp", Phase::Preparing, false},
      {"temp view", SQLITE_CREATE_TEMP_VIEW, "v", "temp", Phase::Preparing, false},
      {"temp index", SQLITE_CREATE_TEMP_INDEX, "i", "temp", Phase::Preparing, false},
      {"temp virtual table", SQLITE_CREATE_VTABLE, "v", "temp", Phase::Preparing, false},
      {"table in temp", SQLITE_CREATE_TABLE, "t", "temp", Phase::Preparing, false},
      {"view in TEMP", SQLITE_CREATE_VIEW, "v", "TEMP", Phase::Preparing, false},
      {"virtual table", SQLITE_CREATE_VTABLE, "v", "main", Phase::Preparing, true},
      {"table", SQLITE_CREATE_TABLE, "t", "main", Phase::Preparing, true},
      {"read", SQLITE_READ, "note", "main", Phase::Running, true},
      {"transaction", SQLITE_TRANSACTION, "BEGIN", std::nullopt, Phase::Preparing, true},
      // A row there would keep new notes out of the search index.
      {"insert into the import's marker", SQLITE_INSERT, "note_search_deferred", "main", Phase::Preparing, false},
      {"update of the import's marker", SQLITE_UPDATE, "NOTE_SEARCH_DEFERRED", "main", Phase::Preparing, false},
      {"VACUUM's copy of the marker", SQLITE_INSERT, "note_search_deferred", "vacuum_db", Phase::Running, true},
      {"insert into note", SQLITE_INSERT, "note", "main", Phase::Preparing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument slot is always nullopt here; only the action, first argument, database
    // and phase vary between cases.
    EXPECT_EQ(static_cast<bool>(check_action(c.action, c.first, std::nullopt, c.database, c.phase)), c.allowed);
  }
}

// Fixture over a ServiceHarness whose pool is capped at one connection. SetUp prepares the app
// database with a single folder row for the tests below.
class StatementChecks : public ::testing::Test {
 protected:
  // One connection, so that every call sees what the one before it left.
  static PoolSettings one_connection() {
    PoolSettings settings;
    settings.max_connections = 1;
    return settings;
  }
  void SetUp() override {
    // Migrations are registered before load, which applies them to the file.
    harness.service().register_migrations(std::string(kApp), app::app_migrations());
    ASSERT_EQ(harness.load(kApp), json(kApp));
    // The folder gets id 1, which the note inserts in later tests use as folder_id.
    ASSERT_EQ(harness.execute(kApp, "INSERT INTO folders (name, date_created) VALUES ('f', 0)"), json({1, 1}));
  }
  ServiceHarness harness{one_connection()};
};

// Each query must give the same error through execute and through select. Some are stopped by the
// policy ("statement refused"). Others pass it and are stopped by SQLite itself: the schema table
// and note_search_data are read-only, and load_extension is not authorized. Afterwards no copy
// file exists and no temp object remains. A second Service on the same home folder must load the
// file, pass integrity_check and still see the one folder.
TEST_F(StatementChecks, PageSqlThatWouldLeaveTheFolderOrBreakTheFileIsRefused) {
  const auto copy = harness.home() / "copy.db";
  const auto other = harness.home() / "other.db";
  { RawDatabase(other).exec("CREATE TABLE secret (x); INSERT INTO secret VALUES ('s')"); }
  struct Case {
    std::string query;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"VACUUM INTO '" + copy.string() + "'", "statement refused: VACUUM INTO is not allowed; a plain VACUUM is"},
      {"ATTACH '" + other.string() + "' AS other; SELECT * FROM other.secret",
       "statement refused: ATTACH is not allowed; a database is opened by its name with load"},
      {"ATTACH '' AS scratch", "statement refused: ATTACH is not allowed; a database is opened by its name with load"},
      {"DETACH main", "statement refused: DETACH is not allowed"},
      {"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'garbage' WHERE name = 'note'",
       "statement refused: PRAGMA writable_schema " + kOnlyReads},
      {"UPDATE sqlite_master SET sql = 'garbage' WHERE name = 'note'",
       "error returned from database: (code: 1) table sqlite_master may not be modified"},
      {"DELETE FROM note_search_data", "error returned from database: (code: 1) table note_search_data may not be modified"},
      {"PRAGMA query_only = ON", "statement refused: PRAGMA query_only " + kOnlyReads},
      {"PRAGMA foreign_keys = OFF", "statement refused: PRAGMA foreign_keys may be read but not set"},
      {"PRAGMA journal_mode = OFF", "statement refused: PRAGMA journal_mode may be read but not set"},
      {"PRAGMA main.journal_mode = DELETE", "statement refused: PRAGMA journal_mode may be read but not set"},
      {"CREATE TEMP TRIGGER spy AFTER INSERT ON note BEGIN DELETE FROM note; END",
       "statement refused: temporary tables, indexes, views and triggers are not allowed; they would outlive the call"},
      {"CREATE TABLE temp.kept (x)",
       "statement refused: temporary tables, indexes, views and triggers are not allowed; they would outlive the call"},
      {"CREATE VIEW temp.seen AS SELECT 1",
       "statement refused: temporary tables, indexes, views and triggers are not allowed; they would outlive the call"},
      {"SELECT load_extension('/tmp/x.so')", "error returned from database: (code: 1) not authorized"},
  };
  for (const Case& c : cases) {
    // Both entry points must apply the same checks, so each query is tried twice.
    for (const bool select : {false, true}) {
      SCOPED_TRACE(c.query + (select ? " (select)" : " (execute)"));
      const json answer = select ? harness.select(kApp, c.query) : harness.execute(kApp, c.query);
      EXPECT_EQ(answer, json("error: " + c.error));
    }
  }
  // The refused VACUUM INTO must not have written its copy.
  EXPECT_FALSE(std::filesystem::exists(copy));
  // An empty temp schema on the one connection shows that no refused CREATE TEMP left an object
  // behind.
  EXPECT_EQ(harness.select(kApp, "SELECT name FROM sqlite_temp_master"), json::array());
  // The schema is whole: a new run loads the file and finds it consistent.
  harness.service().close_all();
  Service next([&]() -> std::optional<std::filesystem::path> { return harness.home(); }, "com.app.lumra");
  next.register_migrations(std::string(kApp), app::app_migrations());
  ASSERT_TRUE(next.load(kApp));
  EXPECT_EQ(ServiceHarness::answer(next.select(kApp, "PRAGMA integrity_check", json::array())),
            json::parse(R"([{"integrity_check":"ok"}])"));
  EXPECT_EQ(ServiceHarness::answer(next.select(kApp, "SELECT count(*) AS n FROM folders", json::array())),
            json::parse(R"([{"n":1}])"));
}

TEST_F(StatementChecks, SettingsStayAsTheServiceMadeThemForTheNextCaller) {
  // Each attempt is refused; the reads after it, on the same connection,
  // find the service's settings.
  for (const char* attempt : {"PRAGMA query_only = ON", "PRAGMA foreign_keys = OFF", "PRAGMA journal_mode = OFF",
                              "PRAGMA journal_mode = MEMORY", "BEGIN; PRAGMA foreign_keys = OFF",
                              "SELECT * FROM pragma_query_only(1)", "SELECT * FROM pragma_foreign_keys(0)"}) {
    SCOPED_TRACE(attempt);
    // Only the type is checked here, because a refusal comes back as a string and a success as an
    // array.
    EXPECT_TRUE(harness.execute(kApp, attempt).is_string());
    EXPECT_EQ(harness.select(kApp, "PRAGMA foreign_keys"), json::parse(R"([{"foreign_keys":1}])"));
    EXPECT_EQ(harness.select(kApp, "PRAGMA journal_mode"), json::parse(R"([{"journal_mode":"wal"}])"));
    // Writing works (query_only stayed off) and foreign keys are enforced.
    EXPECT_EQ(harness.execute(kApp, "INSERT INTO note (content, date_created, folder_id) VALUES ('x', 0, 99)"),
              json("error: error returned from database: (code: 787) FOREIGN KEY constraint failed"));
    // The insert above names folder 99, which does not exist. This update of folder 1 is the write
    // that must succeed.
    EXPECT_EQ(harness.execute(kApp, "UPDATE folders SET name = name WHERE id = 1"), json({1, 1}));
  }
}

// A plain VACUUM must succeed, since check_action lets through its own attach and its copy of
// note_search_deferred. The full-text index must still find the note inserted before it, here by
// the inner fragment "able" of "searchable". quick_check must report the file sound.
TEST_F(StatementChecks, PlainVacuumAndTheAppsOwnReadsStillRun) {
  const json inserted = harness.execute(kApp, "INSERT INTO note (content, date_created, folder_id) VALUES ('searchable text', 0, 1)");
  EXPECT_TRUE(inserted.is_array()) << inserted;
  const json vacuumed = harness.execute(kApp, "VACUUM");
  ASSERT_TRUE(vacuumed.is_array()) << vacuumed;
  EXPECT_EQ(vacuumed[0], json(0));
  EXPECT_EQ(harness.select(kApp, "SELECT rowid AS id FROM note_search WHERE note_search MATCH '\"able\"'"),
            json::parse(R"([{"id":1}])"));
  EXPECT_EQ(harness.select(kApp, "PRAGMA quick_check"), json::parse(R"([{"quick_check":"ok"}])"));
}

// Works on a fresh connection outside the service. A HostStatements object is held over it while
// exec runs statements on it directly.
TEST(DefensiveMode, HoldsEvenForTheHostsOwnStatements) {
  testing::TempFolder folder;
  auto connection = testing::fresh_connection(folder.path() / "d.db");
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->exec("CREATE TABLE t (x)"));
  const HostStatements host(*connection);
  // With the checks lifted, SQLite's defensive mode still keeps the schema
  // table read-only.
  ASSERT_TRUE(connection->exec("PRAGMA writable_schema = ON"));
  // This is SQLite's own message, the same one page SQL gets above, not a policy refusal.
  EXPECT_EQ(connection->exec("UPDATE sqlite_master SET sql = 'garbage' WHERE name = 't'").error(),
            "error returned from database: (code: 1) table sqlite_master may not be modified");
}

}  // namespace
}  // namespace lumra::database
