/*
 * Tests that a service connection opens an existing file in WAL mode with foreign keys and the
 * busy timeout set, and refuses a missing file. It also tests that prepared statements come back
 * from a cache that drops the least recently used one, and that a transaction left open is rolled
 * back. Results are read back through a separate plain handle.
 */
#include "database/connection.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"

namespace lumra::database {
namespace {

class ConnectionTest : public testing::ConnectionFixture {
 protected:
  // Returns the raw statement so tests can compare pointers: the same pointer for the same text
  // shows a cache hit. On a failed prepare it returns nullptr.
  sqlite3_stmt* prepare(const std::string& sql) {
    std::size_t consumed = 0;
    auto use = connection->prepare(sql, consumed);
    return use ? use->get() : nullptr;
  }
};

TEST_F(ConnectionTest, NewFilesAreInWalModeAndConnectionsEnforceForeignKeys) {
  // WAL mode is stored in the file, so the separate handle behind `text` sees it. Foreign key
  // enforcement is per connection, so the next check asks the service connection itself.
  EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
  std::size_t consumed = 0;
  auto keys = connection->prepare("PRAGMA foreign_keys", consumed);
  ASSERT_TRUE(keys);
  ASSERT_EQ(sqlite3_step(keys->get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(keys->get(), 0), 1);
  // Not one of the pragmas the page may read.
  const HostStatements host(*connection);
  auto busy = connection->prepare("PRAGMA busy_timeout", consumed);
  ASSERT_EQ(sqlite3_step(busy->get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(busy->get(), 0), kBusyTimeoutMs);
}

TEST_F(ConnectionTest, OpeningAMissingFileFailsWithoutCreatingIt) {
  // Only a name inside the temporary folder that was never created.
  const auto missing = Connection::open(folder.path() / "missing.db");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "error returned from database: (code: 14) unable to open database file");
  // The failed open must leave nothing behind, so a later create is not fooled by an empty file.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.db"));
}

TEST_F(ConnectionTest, RepeatedStatementsComeFromTheCache) {
  sqlite3_stmt* first = prepare("SELECT 1");
  // A second prepare of identical text must return the very same statement object.
  EXPECT_EQ(prepare("SELECT 1"), first);
  // Only the first statement of a longer text is prepared; it is not cached
  // under the whole text.
  std::size_t consumed = 0;
  {
    auto head = connection->prepare("SELECT 2; SELECT 3", consumed);
    ASSERT_TRUE(head);
    // "SELECT 2;" is 9 characters, so `consumed` reaches through the semicolon and the caller can
    // go on at " SELECT 3".
    EXPECT_EQ(consumed, 9u);
  }
  // Still one entry, only "SELECT 1": preparing the head of a longer text adds nothing to the
  // cache.
  EXPECT_EQ(connection->cached_statements(), 1u);
}

TEST_F(ConnectionTest, CacheKeepsTheHundredMostRecentlyUsed) {
  sqlite3_stmt* kept = prepare("SELECT 0");
  // Fills the cache with "SELECT 0" through "SELECT 99", 100 texts in all.
  for (int i = 1; i < 100; ++i) prepare("SELECT " + std::to_string(i));
  EXPECT_EQ(prepare("SELECT 0"), kept);  // now the most recent
  prepare("SELECT 100");                 // evicts "SELECT 1"
  EXPECT_EQ(connection->cached_statements(), kStatementCacheCapacity);
  EXPECT_EQ(prepare("SELECT 0"), kept);
}

TEST_F(ConnectionTest, LeftOpenTransactionIsRolledBack) {
  // CREATE TABLE runs before BEGIN and commits on its own. Only the insert is left inside the open
  // transaction.
  ASSERT_TRUE(connection->exec("CREATE TABLE t (x); BEGIN; INSERT INTO t VALUES (1)"));
  connection->end_open_transaction();
  // "0" rather than "" shows the table exists and only the row was undone.
  EXPECT_EQ(text("SELECT count(*) FROM t"), "0");
  EXPECT_TRUE(connection->alive());
}

}  // namespace
}  // namespace lumra::database
