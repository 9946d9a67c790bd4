/*
 * Drives the database service through `ServiceHarness`. Tests load `sqlite:` URLs into the
 * per-user folder, run registered migrations, and issue `execute` and `select` calls with JSON
 * parameters. An `execute` answers [changes, last insert id], a `select` answers an array of row
 * objects, and failures come back as strings prefixed "error: ". Later tests cover closing, error
 * texts, folder and migration edge cases, concurrent use, idle reaping and file permissions.
 */
#include "database/service.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/errors.hpp"
#include "service_harness.hpp"

namespace lumra::database {
namespace {

using app::app_migrations;
using nlohmann::json;
using testing::RawDatabase;
using testing::ServiceHarness;

// A URL is the `sqlite:` scheme followed by a plain file name inside the per-user folder.
constexpr std::string_view kApp = "sqlite:app.db";
// `$1` is bound from the first element of the JSON values array.
constexpr std::string_view kInsertFolder = "INSERT INTO folders (name, date_created) VALUES ($1, datetime('now'))";

class AppDatabase : public ::testing::Test {
 protected:
  // Migrations must be registered before the load, since loading is what applies them.
  void SetUp() override {
    harness.service().register_migrations(std::string(kApp), app_migrations());
    // A successful load answers the URL itself as a JSON string.
    ASSERT_EQ(harness.load(kApp), json(kApp));
  }
  ServiceHarness harness;
};

TEST_F(AppDatabase, FolderRoundTripThroughTheCommands) {
  // {1, 1} means one row was changed and the last inserted id is 1.
  EXPECT_EQ(harness.execute(kApp, kInsertFolder, {"Work"}), json({1, 1}));
  // The second insert of the same name breaks the UNIQUE constraint on folders.name, and the
  // message carries SQLite's extended code 2067.
  EXPECT_EQ(harness.execute(kApp, kInsertFolder, {"Work"}),
            json("error: error returned from database: (code: 2067) UNIQUE constraint failed: folders.name"));
  // The id arrives as the REAL 1.0 and still finds the INTEGER row.
  EXPECT_EQ(harness.select(kApp, "SELECT id, name FROM folders WHERE id = $1", {1}),
            json::parse(R"([{"id":1,"name":"Work"}])"));
  // Both statements run: the insert yields no rows, and the rows come from the following SELECT.
  const json note = harness.select(kApp,
                                   "INSERT INTO note (content, date_created, folder_id) VALUES ($1, datetime('now'), $2);"
                                   "SELECT id, folder_id, title, date_created FROM note",
                                   {"# x", 1});
  ASSERT_EQ(note.size(), 1u);
  EXPECT_EQ(note[0]["folder_id"], json(1));
  // The title was never inserted; the expected "Untitled Note" comes from the schema the app
  // migrations set up.
  EXPECT_EQ(note[0]["title"], json("Untitled Note"));
  EXPECT_TRUE(note[0]["date_created"].is_string());
}

TEST_F(AppDatabase, ExecuteCountsChangesOfEveryStatementAndReportsTheLastId) {
  harness.execute(kApp, kInsertFolder, {"a"});
  const std::string insert_two =
      "INSERT INTO folders (name, date_created) VALUES ($1, datetime('now'));"
      "INSERT INTO folders (name, date_created) VALUES ($2, datetime('now'))";
  // Changes are summed over both statements (2), and the last id is 3 because "a" took id 1.
  EXPECT_EQ(harness.execute(kApp, insert_two, {"b", "c"}), json({2, 3}));
  // A SELECT after the inserts adds nothing; an UPDATE matching nothing adds 0.
  EXPECT_EQ(harness.execute(kApp, "UPDATE folders SET name = 'z' WHERE id = 3; SELECT * FROM folders", {}),
            json({1, 3}));
  // An UPDATE that matches nothing adds 0 changes, and the last id still reports 3 from the
  // earlier insert.
  EXPECT_EQ(harness.execute(kApp, "UPDATE folders SET name = 'y' WHERE id = 99", {}), json({0, 3}));
  EXPECT_EQ(harness.execute(kApp, "  -- nothing but a comment\n", {}), json({0, 3}));
  // An empty query, or one with only semicolons, runs no statement and answers an empty array.
  EXPECT_EQ(harness.select(kApp, "", {}), json::array());
  EXPECT_EQ(harness.select(kApp, ";;", {}), json::array());
}

TEST_F(AppDatabase, DeletingAFolderDeletesItsNotesAndSubFolders) {
  harness.execute(kApp, kInsertFolder, {"top"});
  harness.execute(kApp, "INSERT INTO folders (name, date_created, parent_id) VALUES ('sub', datetime('now'), 1)");
  harness.execute(kApp, "INSERT INTO note (content, date_created, folder_id) VALUES ('n', datetime('now'), 2)");
  // Only the folder's own row is counted as a change, yet the counts below show the sub-folder and
  // its note were deleted as well.
  EXPECT_EQ(harness.execute(kApp, "DELETE FROM folders WHERE id = $1", {1}), json({1, 1}));
  EXPECT_EQ(harness.select(kApp, "SELECT (SELECT count(*) FROM folders) AS f, (SELECT count(*) FROM note) AS n"),
            json::parse(R"([{"f":0,"n":0}])"));
}

TEST_F(AppDatabase, CloseRefusesFurtherUseUntilLoadedAgain) {
  // Each pass closes the database, once through `close(nullopt)` for all databases and once by its
  // URL, then checks that loading again restores access.
  for (const bool every : {false, true}) {
    SCOPED_TRACE(every ? "close without db" : "close with db");
    const auto closed = every ? harness.service().close(std::nullopt) : harness.service().close(kApp);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed.value(), "true");
    EXPECT_EQ(harness.select(kApp, "SELECT 1 AS x"), json("error: " + std::string(kPoolClosed)));
    EXPECT_EQ(harness.execute(kApp, "SELECT 1"), json("error: " + std::string(kPoolClosed)));
    // Loading after a close opens the database again, so the next select succeeds.
    EXPECT_EQ(harness.load(kApp), json(kApp));
    EXPECT_EQ(harness.select(kApp, "SELECT 1 AS x"), json::parse(R"([{"x":1}])"));
  }
}

TEST_F(AppDatabase, OpenTransactionIsRolledBackWhenTheConnectionReturns) {
  // A BEGIN without COMMIT must not keep the write lock on an idle connection.
  EXPECT_EQ(harness.execute(kApp, "BEGIN IMMEDIATE; INSERT INTO folders (name, date_created) VALUES ('t', 0)"),
            json({1, 1}));
  // An error would come back as a single JSON string of size 1; size 2 means the insert succeeded,
  // so the write lock had been released.
  EXPECT_EQ(harness.execute(kApp, kInsertFolder, {"after"}).size(), 2u);
  // Only "after" is left, showing the uncommitted row 't' was rolled back when its connection
  // returned.
  EXPECT_EQ(harness.select(kApp, "SELECT name FROM folders"), json::parse(R"([{"name":"after"}])"));
}

TEST(ServiceErrors, AnswerTheirTexts) {
  ServiceHarness harness;
  ASSERT_EQ(harness.load("sqlite:plain.db"), json("sqlite:plain.db"));
  struct Case {
    const char* name;
    std::function<json(ServiceHarness&)> call;
    std::string expected;
  };
  // The NUL cases build string_views with explicit lengths so the NUL is kept. The expected
  // message is "invalid connection url: " (24 characters) plus the 13-byte URL, giving 37.
  const std::vector<Case> cases = {
      {"no colon", [](auto& h) { return h.load("app.db"); }, "invalid connection url: app.db"},
      {"other scheme", [](auto& h) { return h.load("postgres:app.db"); }, "invalid connection url: postgres:app.db"},
      {"scheme is case-sensitive", [](auto& h) { return h.load("SQLite:app.db"); }, "invalid connection url: SQLite:app.db"},
      {"NUL in the name", [](auto& h) { return h.load(std::string_view("sqlite:a.db\0b", 13)); },
       std::string("invalid connection url: sqlite:a.db\0b", 37)},
      {"no file name", [](auto& h) { return h.load("sqlite:"); },
       "invalid database name: sqlite:: the name is empty; a database name is a plain file name in the per-user folder"},
      {"execute unknown db", [](auto& h) { return h.execute("sqlite:app.db", "SELECT 1"); },
       "database sqlite:app.db not loaded"},
      {"select unknown db", [](auto& h) { return h.select("sqlite:app.db", "SELECT 1"); },
       "database sqlite:app.db not loaded"},
      {"match is exact", [](auto& h) { return h.select("sqlite:./plain.db", "SELECT 1"); },
       "database sqlite:./plain.db not loaded"},
      {"close unknown db", [](auto& h) { return h.answer(h.service().close("sqlite:nope.db")); },
       "database sqlite:nope.db not loaded"},
      {"syntax", [](auto& h) { return h.execute("sqlite:plain.db", "SELEC 1"); },
       "error returned from database: (code: 1) near \"SELEC\": syntax error"},
      {"runtime", [](auto& h) { return h.select("sqlite:plain.db", "SELECT * FROM missing"); },
       "error returned from database: (code: 1) no such table: missing"},
      {"NUL in query", [](auto& h) { return h.execute("sqlite:plain.db", std::string_view("SELECT 1;\0DROP", 14)); },
       "encountered unexpected or invalid data: the query contains a NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(harness), json("error: " + c.expected));
  }
}

TEST(ServiceFolders, MapsNamesIntoThePerUserFolder) {
  ServiceHarness harness;
  EXPECT_EQ(harness.load("sqlite:folders_lumra.db"), json("sqlite:folders_lumra.db"));
  EXPECT_TRUE(std::filesystem::exists(harness.folder() / "folders_lumra.db"));
  // Paths are refused (database_name_test.cpp has every rule); nothing is
  // made for them.
  const auto absolute = harness.home() / "elsewhere.db";
  // An absolute path is refused as a database name even though it points into the test's own
  // temporary home.
  EXPECT_TRUE(harness.load("sqlite:" + absolute.string()).get<std::string>().starts_with("error: invalid database name"));
  EXPECT_TRUE(harness.load("sqlite:nested/deeper.db").get<std::string>().starts_with("error: invalid database name"));
  // Refused names create nothing on disk, neither the file nor the nested folder.
  EXPECT_FALSE(std::filesystem::exists(absolute));
  EXPECT_FALSE(std::filesystem::exists(harness.folder() / "nested"));
}

TEST(ServiceFolders, FolderFailuresAreAnsweredAndKeepTheMigrations) {
  testing::TempFolder home;
  bool known = false;
  Service service(
      [&]() -> std::optional<std::filesystem::path> {
        // Until `known` is set, the folder provider has no answer, so a load must fail with
        // `kNoConfigFolder`.
        if (!known) return std::nullopt;
        return home.path();
      },
      "com.app.lumra");
  service.register_migrations("sqlite:app.db", app_migrations());
  const auto unknown = service.load("sqlite:app.db");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), kNoConfigFolder);

  // A file where the folder belongs.
  { std::ofstream(home.path() / "com.app.lumra") << "x"; }
  known = true;
  // A plain file already sits where the app folder should be, so creating the folder fails and the
  // error starts with `kCannotCreateConfigFolder`.
  const auto blocked = service.load("sqlite:app.db");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with(std::string(kCannotCreateConfigFolder) + ": ")) << blocked.error();

  std::filesystem::remove(home.path() / "com.app.lumra");
  // The registration survived both failed loads, since this load applies every app migration.
  ASSERT_TRUE(service.load("sqlite:app.db"));
  RawDatabase raw(home.path() / "com.app.lumra" / "app.db");
  EXPECT_EQ(raw.text("SELECT count(*) FROM _lumra_migrations"), std::to_string(app::app_migrations().size()));
}

TEST(ServiceFolders, NonUnicodePathIsRefused) {
  testing::TempFolder home;
  // The trailing byte on its own is not valid UTF-8, so the path cannot be turned into Unicode
  // text.
  const auto odd = home.path() / "caf\xe9";
  Service service([&]() -> std::optional<std::filesystem::path> { return odd; }, "com.app.lumra");
  const auto loaded = service.load("sqlite:app.db");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), kPathNotUnicode);
}

TEST(ServiceMigrations, RunOnlyOnTheFirstSuccessfulLoadOfARun) {
  ServiceHarness harness;
  // Each run of this migration inserts a row, so a count of 1 after two loads shows the second
  // load did not run it again.
  const std::vector<Migration> counting = {{1, "count_loads", "CREATE TABLE loads (n); INSERT INTO loads VALUES (1);"}};
  harness.service().register_migrations("sqlite:m.db", counting);
  EXPECT_EQ(harness.load("sqlite:m.db"), json("sqlite:m.db"));
  EXPECT_EQ(harness.load("sqlite:m.db"), json("sqlite:m.db"));
  EXPECT_EQ(harness.select("sqlite:m.db", "SELECT count(*) AS n FROM loads"), json::parse(R"([{"n":1}])"));
}

TEST(ServiceMigrations, AFailedMigrationRegistersNothingAndIsNotRetried) {
  ServiceHarness harness;
  harness.service().register_migrations(
      "sqlite:m.db", {{1, "good", "CREATE TABLE good (x);"}, {2, "bad", "CREATE TABLE half (x); INSERT INTO nope VALUES (1);"}});
  EXPECT_EQ(harness.load("sqlite:m.db"),
            json("error: while executing migration 2: error returned from database: (code: 1) no such table: nope"));
  // A failed migration leaves the database not loaded.
  EXPECT_EQ(harness.select("sqlite:m.db", "SELECT 1"), json("error: database sqlite:m.db not loaded"));
  // The next load succeeds without re-running migration 2. Table 'good' stays, while 'half',
  // created by the failed migration, was rolled back.
  EXPECT_EQ(harness.load("sqlite:m.db"), json("sqlite:m.db"));
  EXPECT_EQ(harness.select("sqlite:m.db", "SELECT name FROM sqlite_schema WHERE name IN ('good', 'half')"),
            json::parse(R"([{"name":"good"}])"));
}

TEST(ServiceMigrations, ANewRunFindsEverythingRecorded) {
  testing::TempFolder home;
  const auto base = [&]() -> std::optional<std::filesystem::path> { return home.path(); };
  std::string first_times;
  // Two separate services share one home; matching execution times show the second one re-executed
  // no migration.
  for (int run = 0; run < 2; ++run) {
    Service service(base, "com.app.lumra");
    service.register_migrations("sqlite:app.db", app_migrations());
    ASSERT_TRUE(service.load("sqlite:app.db"));
    const auto times = service.select("sqlite:app.db", "SELECT version, execution_time FROM _lumra_migrations", json::array());
    ASSERT_TRUE(times);
    if (run == 0) first_times = times.value();
    EXPECT_EQ(times.value(), first_times);
    service.close_all();
  }
}

TEST(ServiceConcurrency, ConcurrentLoadsOfOneUrlMigrateOnce) {
  ServiceHarness harness;
  harness.service().register_migrations("sqlite:m.db", {{1, "once", "CREATE TABLE runs (n); INSERT INTO runs VALUES (1);"}});
  std::vector<std::thread> loaders;
  std::atomic<int> loaded = 0;
  // Six threads load the same URL at once; every load must succeed while the migration runs only
  // once.
  for (int i = 0; i < 6; ++i) {
    loaders.emplace_back([&] {
      auto result = harness.service().load("sqlite:m.db");
      if (result) ++loaded;
      else ADD_FAILURE() << result.error();
    });
  }
  for (auto& loader : loaders) loader.join();
  EXPECT_EQ(loaded, 6);
  EXPECT_EQ(harness.select("sqlite:m.db", "SELECT count(*) AS n FROM runs"), json::parse(R"([{"n":1}])"));
}

TEST(ServiceConcurrency, StatementsLoadsAndClosesInterleaveSafely) {
  ServiceHarness harness;
  ASSERT_EQ(harness.load("sqlite:c.db"), json("sqlite:c.db"));
  harness.execute("sqlite:c.db", "CREATE TABLE t (worker INTEGER, n INTEGER)");
  constexpr int kWorkers = 4;
  constexpr int kRows = 40;
  std::vector<std::thread> workers;
  std::atomic<int> failures = 0;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int n = 0; n < kRows; ++n) {
        const json answer = harness.execute("sqlite:c.db", "INSERT INTO t VALUES ($1, $2)", {w, n});
        if (!answer.is_array()) ++failures;
        harness.select("sqlite:c.db", "SELECT count(*) FROM t WHERE worker = $1", {w});
      }
    });
  }
  // Loads replacing the pool and closes of another database run alongside.
  std::thread churn([&] {
    for (int i = 0; i < 10; ++i) {
      harness.load("sqlite:c.db");
      harness.load("sqlite:other.db");
      (void)harness.service().close("sqlite:other.db");
    }
  });
  for (auto& worker : workers) worker.join();
  churn.join();
  EXPECT_EQ(failures, 0);
  // 4 workers times 40 rows each gives 160, so no insert was lost to the churn.
  EXPECT_EQ(harness.select("sqlite:c.db", "SELECT count(*) AS n FROM t"), json::parse(R"([{"n":160}])"));
  harness.service().close_all();
  // After `close_all`, calls on a loaded URL answer `kPoolClosed` until it is loaded again.
  EXPECT_EQ(harness.select("sqlite:c.db", "SELECT 1"), json("error: " + std::string(kPoolClosed)));
}

TEST(ServicePools, IdleConnectionsCloseWithoutFurtherCalls) {
  std::atomic<int> minutes = 0;
  PoolSettings settings;
  // A reaper running every millisecond and a clock counted in whole minutes let the test expire
  // idle connections by setting `minutes`.
  settings.reap_interval = std::chrono::milliseconds(1);
  settings.now = [&] { return PoolSettings::Clock::time_point() + std::chrono::minutes(minutes.load()); };
  ServiceHarness harness(settings);
  ASSERT_EQ(harness.load("sqlite:idle.db"), json("sqlite:idle.db"));
  harness.execute("sqlite:idle.db", "CREATE TABLE t (x)");
  const auto wal = harness.folder() / "idle.db-wal";
  ASSERT_TRUE(std::filesystem::exists(wal));
  // At 10 minutes the idle connections are past their limit, and the reaper closes them with no
  // further calls.
  minutes = 10;
  // The last connection to close checkpoints and removes the log.
  for (int i = 0; i < 10'000 && std::filesystem::exists(wal); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(std::filesystem::exists(wal));
  // A select after reaping opens a fresh connection and still sees the table.
  EXPECT_EQ(harness.select("sqlite:idle.db", "SELECT count(*) AS n FROM t"), json::parse(R"([{"n":0}])"));
}

// Mode bits of a file or folder, or -1 when it is missing.
int mode_of(const std::filesystem::path& path) {
  struct stat info{};
  // `lstat` does not follow symlinks, and the 07777 mask keeps only the permission, setuid, setgid
  // and sticky bits.
  return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The notes are the user's alone whatever the umask: a new library is made
// private, and one that an earlier version left readable is mended on load.
TEST(PrivateLibrary, FolderAndFilesAreTheUsersAloneWhateverTheUmask) {
  // Under umask 022, new files would be 0644 and folders 0755, so the expected 0600 and 0700 must
  // be set by the service itself.
  const mode_t previous = ::umask(022);
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "left readable by an earlier version" : "new");
    ServiceHarness harness;
    if (existing) {
      std::filesystem::create_directories(harness.folder());
      ::chmod(harness.folder().c_str(), 0755);
      RawDatabase(harness.folder() / "app.db").exec("PRAGMA journal_mode = WAL; CREATE TABLE t (x)");
      for (const char* name : {"app.db", "app.db-wal", "app.db-shm"}) {
        // Opening in append mode creates any of the three files that is missing without truncating
        // the ones that exist.
        std::ofstream(harness.folder() / name, std::ios::app).flush();
        ::chmod((harness.folder() / name).c_str(), 0644);
      }
    }
    harness.service().register_migrations(std::string(kApp), app_migrations());
    ASSERT_EQ(harness.load(kApp), json(kApp));
    ASSERT_EQ(harness.execute(kApp, kInsertFolder, {"Private"}), json({1, 1}));
    EXPECT_EQ(mode_of(harness.folder()), 0700);
    for (const char* name : {"app.db", "app.db-wal", "app.db-shm"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(mode_of(harness.folder() / name), 0600);
    }
  }
  ::umask(previous);
}

}  // namespace
}  // namespace lumra::database
