#include "database/search_rank.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures.hpp"

namespace lumra::database {
namespace {

struct Scored {
  std::int64_t id;
  double bm25;
  double frequency;
};

class FrequencyRankTest : public testing::ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_TRUE(connection->exec(
        "CREATE VIRTUAL TABLE t USING fts5 (title, content, tokenize = 'trigram');"
        "INSERT INTO t (rowid, title, content) VALUES"
        " (1, 'alpha', 'unrelated words'),"
        " (2, 'other', 'alpha alpha alpha'),"
        " (3, 'other', 'alpha and a much longer text that dilutes the single occurrence of the word'),"
        " (4, 'other', 'alpha beta'),"
        " (5, 'alphabet', 'alpha'),"
        " (6, 'other', 'gamma delta')"));
  }

  // Every match of `query`, scored both ways with the weights the search uses.
  std::vector<Scored> scored(const std::string& query) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql =
        "SELECT rowid, bm25(t, 10.0, 1.0), bm25_frequency(t, 10.0, 1.0) FROM t WHERE t MATCH ?1 ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(connection->handle(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(connection->handle());
    sqlite3_bind_text(statement, 1, query.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<Scored> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows.push_back({sqlite3_column_int64(statement, 0), sqlite3_column_double(statement, 1),
                      sqlite3_column_double(statement, 2)});
    }
    EXPECT_EQ(sqlite3_finalize(statement), SQLITE_OK) << sqlite3_errmsg(connection->handle());
    return rows;
  }
};

// With one phrase, bm25() is the same score times the phrase's rarity: one
// factor for all rows, so the order is the same, title weight included.
TEST_F(FrequencyRankTest, OrdersTheMatchesOfOnePhraseAsBm25Does) {
  for (const std::string query : {"\"alpha\"", "\"alp\"", "title : (\"alpha\")", "\"pha al\""}) {
    SCOPED_TRACE(query);
    const auto rows = scored(query);
    ASSERT_GE(rows.size(), 1u);
    const double factor = rows[0].bm25 / rows[0].frequency;
    EXPECT_GT(factor, 0.0);
    for (const Scored& row : rows) {
      SCOPED_TRACE(row.id);
      EXPECT_LT(row.frequency, 0.0);
      EXPECT_NEAR(row.bm25 / row.frequency, factor, 1e-9 * factor);
    }
  }
}

TEST_F(FrequencyRankTest, WeighsTitlesAboveTextAndRepeatsAboveASingleOccurrence) {
  const auto rows = scored("\"alpha\"");
  ASSERT_EQ(rows.size(), 5u);
  const auto score = [&](std::int64_t id) {
    for (const Scored& row : rows) {
      if (row.id == id) return row.frequency;
    }
    return 0.0;
  };
  EXPECT_LT(score(5), score(1));  // in the title and the text
  EXPECT_LT(score(1), score(2));  // in the title
  EXPECT_LT(score(2), score(4));  // three times in the text
  EXPECT_LT(score(4), score(3));  // once in a short text, once in a long one
}

}  // namespace
}  // namespace lumra::database
