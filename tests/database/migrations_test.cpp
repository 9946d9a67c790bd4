#include "database/migrations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/connection.hpp"
#include "database/errors.hpp"
#include "fixtures.hpp"

namespace lumra::database {
namespace {

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

class MigrationsTest : public testing::ConnectionFixture {
 protected:
  Result<void> apply(const std::vector<Migration>& migrations) { return apply_migrations(*connection, migrations); }
};

// Digests of the three texts as written out from the schema description, so a
// stray change of whitespace in the source shows here.
TEST_F(MigrationsTest, AppMigrationTextsHaveTheirKnownDigests) {
  const std::vector<std::string> expected = {
      "5d3e0ded8a1b8ec9e3afac44261d403cb8fb3dc47d992487d64c2ea5e626dd3b7f64a19da8bb4ea44fb12bb0dce763c9",
      "2f13df90d7d5e17d5776dd93bdd7dd61a95fcfbda920b637175b7669d06bace8b9cbdd37b1faeee5f4a289122c8be0ec",
      "a029fd3cdfa6e778f6b5079e94db2c053f92d74f2b290a543fed4944085ca37fa92800bc668b05a36aadeffad7269ce8",
  };
  const auto migrations = app_migrations();
  ASSERT_EQ(migrations.size(), 3u);
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    SCOPED_TRACE(migrations[i].description);
    EXPECT_EQ(migrations[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(hex(migration_checksum(migrations[i].sql)), expected[i]);
  }
}

TEST_F(MigrationsTest, FreshDatabaseGetsSchemaAndBookkeeping) {
  ASSERT_TRUE(apply(app_migrations()));
  EXPECT_EQ(text("SELECT group_concat(name, ',') FROM pragma_table_info('note')"),
            "id,content,date_created,folder_id,title");
  EXPECT_EQ(text("SELECT group_concat(name, ',') FROM pragma_table_info('_lumra_migrations')"),
            "version,description,installed_on,success,checksum,execution_time");
  EXPECT_EQ(text("SELECT group_concat(version || ':' || description || ':' || success || ':' || length(checksum) "
                 "|| ':' || (execution_time >= 0) || ':' || (installed_on IS NOT NULL), ' ') FROM _lumra_migrations"),
            "1:create_folders_table:1:48:1:1 2:create_note_table:1:48:1:1 3:add_title_to_note_table:1:48:1:1");
  EXPECT_EQ(text("SELECT hex(checksum) FROM _lumra_migrations WHERE version = 3"),
            "A029FD3CDFA6E778F6B5079E94DB2C053F92D74F2B290A543FED4944085CA37FA92800BC668B05A36AADEFFAD7269CE8");
  // Applying again changes nothing.
  const std::string recorded = text("SELECT group_concat(execution_time) FROM _lumra_migrations");
  ASSERT_TRUE(apply(app_migrations()));
  EXPECT_EQ(text("SELECT group_concat(execution_time) FROM _lumra_migrations"), recorded);
}

TEST_F(MigrationsTest, LegacyNotesGetTitlesFromTheirFirstLine) {
  const auto app = app_migrations();
  ASSERT_TRUE(connection->exec(app[0].sql.c_str()));
  ASSERT_TRUE(connection->exec(app[1].sql.c_str()));
  ASSERT_TRUE(connection->exec("INSERT INTO folders (name, date_created) VALUES ('f', 0)"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"# Intro\nmore\nlines", "Intro"},
      {"## C# tips\nbody", "C tips"},
      {"no line feed at all", "Untitled Note"},
      {"   \nbody", "Untitled Note"},
      {"  Spaced  \nbody", "Spaced"},
      {"\tTabbed\r\nbody", "\tTabbed\r"},
      {"Not # a heading\nbody", "Not # a heading"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    testing::RawDatabase raw(file);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw.get(), "INSERT INTO note (id, content, date_created, folder_id) VALUES (?, ?, 0, 1)", -1,
                       &insert, nullptr);
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(insert, 2, cases[i].first.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
  }
  ASSERT_TRUE(apply(app));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(text("SELECT title FROM note WHERE id = " + std::to_string(i + 1)), cases[i].second);
  }
}

TEST_F(MigrationsTest, RecordedStateThatDoesNotMatchIsRefused) {
  struct Case {
    const char* name;
    const char* tamper;  // run on the bookkeeping table after a clean apply
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"partly applied", "UPDATE _lumra_migrations SET success = false WHERE version >= 2", migration_partial(2)},
      {"unknown version", "INSERT INTO _lumra_migrations (version, description, success, checksum, execution_time) "
                          "VALUES (9, 'later', true, x'00', 1)",
       migration_missing(9)},
      {"changed text", "UPDATE _lumra_migrations SET checksum = x'00' WHERE version = 1", migration_modified(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(connection->exec("DROP TABLE IF EXISTS _lumra_migrations; DROP TABLE IF EXISTS note; DROP TABLE IF EXISTS folders"));
    ASSERT_TRUE(apply(app_migrations()));
    ASSERT_TRUE(connection->exec(c.tamper));
    const auto refused = apply(app_migrations());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.expected);
  }
  EXPECT_EQ(migration_partial(2), "migration 2 is partially applied; fix and remove row from `_lumra_migrations` table");
}

TEST_F(MigrationsTest, ASingleChangedSpaceIsAModifiedMigration) {
  ASSERT_TRUE(apply(app_migrations()));
  auto changed = app_migrations();
  changed[1].sql.replace(changed[1].sql.find("  CREATE"), 2, " ");
  const auto refused = apply(changed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "migration 2 was previously applied but has been modified");
}

TEST_F(MigrationsTest, AFailingMigrationRollsBackOnlyItself) {
  const std::vector<Migration> migrations = {
      {1, "first", "CREATE TABLE first (x);"},
      {2, "second", "CREATE TABLE second (x); INSERT INTO first VALUES (1); INSERT INTO nowhere VALUES (1);"},
      {3, "third", "CREATE TABLE third (x);"},
  };
  const auto failed = apply(migrations);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "while executing migration 2: error returned from database: (code: 1) no such table: nowhere");
  EXPECT_EQ(text("SELECT group_concat(name) FROM sqlite_schema WHERE name IN ('first', 'second', 'third')"), "first");
  EXPECT_EQ(text("SELECT count(*) FROM first"), "0");
  EXPECT_EQ(text("SELECT group_concat(version) FROM _lumra_migrations"), "1");
}

TEST_F(MigrationsTest, DownMigrationsAreNotRun) {
  ASSERT_TRUE(apply({{2, "up", "CREATE TABLE up (x);"}, {1, "down", "CREATE TABLE down (x);", MigrationKind::Down}}));
  EXPECT_EQ(text("SELECT group_concat(name) FROM sqlite_schema WHERE name IN ('up', 'down')"), "up");
}

TEST_F(MigrationsTest, ADatabaseMigratedUnderAnotherBookkeepingNameIsNotOpened) {
  for (const auto& migration : app_migrations()) ASSERT_TRUE(connection->exec(migration.sql.c_str()));
  const auto refused = apply(app_migrations());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "while executing migration 3: error returned from database: (code: 1) duplicate column name: title");
}

}  // namespace
}  // namespace lumra::database
