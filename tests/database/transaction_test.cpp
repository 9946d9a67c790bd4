/*
 * Tests Transaction on a fixture connection with a one-column table. A committed insert stays, and
 * an uncommitted one is undone when the object leaves its scope. begin fails with SQLite's locked
 * error while another connection holds the write lock.
 */
#include "database/transaction.hpp"

#include <gtest/gtest.h>

#include "database/connection.hpp"
#include "fixtures.hpp"

namespace lumra::database {
namespace {

class TransactionTest : public testing::ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_TRUE(connection->exec("CREATE TABLE t (x)"));
  }
};

TEST_F(TransactionTest, CommittedChangesStayAndAnAbandonedOneIsRolledBack) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    {
      auto transaction = Transaction::begin(*connection);
      ASSERT_TRUE(transaction);
      ASSERT_TRUE(connection->exec("INSERT INTO t VALUES (1)"));
      if (commit) {
        ASSERT_TRUE(transaction->commit());
      }
    }
    EXPECT_TRUE(sqlite3_get_autocommit(connection->handle()));
    // The count stays 1 across both rounds because the abandoned insert was rolled back.
    EXPECT_EQ(text("SELECT count(*) FROM t"), "1");
  }
}

TEST_F(TransactionTest, BeginFailsWhileAnotherWriterHoldsTheLock) {
  testing::RawDatabase writer(file);
  sqlite3_busy_timeout(writer.get(), 0);
  ASSERT_TRUE(writer.exec("BEGIN IMMEDIATE"));
  // With zero busy timeouts, begin fails at once instead of waiting for the writer.
  sqlite3_busy_timeout(connection->handle(), 0);
  const auto transaction = Transaction::begin(*connection);
  ASSERT_FALSE(transaction);
  EXPECT_EQ(transaction.error(), "error returned from database: (code: 5) database is locked");
  // After a failed begin the connection must be back in autocommit, with no transaction left open.
  EXPECT_TRUE(sqlite3_get_autocommit(connection->handle()));
}

}  // namespace
}  // namespace lumra::database
