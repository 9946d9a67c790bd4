/*
 * Registers an FTS5 ranking function that scores each matched row like bm25() but without each
 * phrase's rarity. score_row adds up, for each phrase, the weight of the column of each of its
 * hits in the row. It then applies bm25's saturation and length normalisation against the table's
 * average row length. frequency_rank keeps exceptions from reaching SQLite.
 * register_frequency_rank gets the fts5_api pointer through a bound "SELECT fts5(?1)" and creates
 * the function with it.
 */
#include "database/search_rank.hpp"

#include <string>
#include <vector>

#include "database/connection.hpp"
#include "database/errors.hpp"

namespace lumra::database {
namespace {

// bm25()'s own constants.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

void score_row(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc, sqlite3_value** argv) {
  const int phrases = api->xPhraseCount(fts);
  // Weights are indexed by column from the SQL arguments; a column with no argument of its own
  // weighs 1.0.
  std::vector<double> weights(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) weights[static_cast<std::size_t>(i)] = sqlite3_value_double(argv[i]);
  std::vector<double> frequency(static_cast<std::size_t>(phrases > 0 ? phrases : 0), 0.0);

  sqlite3_int64 rows = 0;
  sqlite3_int64 tokens = 0;
  int instances = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc == SQLITE_OK) rc = api->xInstCount(fts, &instances);
  // Each hit adds its column's weight to its phrase, so a phrase found twice in a column weighted
  // 2.0 gets a frequency of 4.0.
  for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
    int phrase = 0;
    int column = 0;
    int offset = 0;
    rc = api->xInst(fts, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK && phrase >= 0 && phrase < phrases) {
      frequency[static_cast<std::size_t>(phrase)] += column < argc ? weights[static_cast<std::size_t>(column)] : 1.0;
    }
  }
  int size = 0;
  // Column -1 asks for this row's token count over all columns.
  if (rc == SQLITE_OK) rc = api->xColumnSize(fts, -1, &size);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(context, rc);
    return;
  }
  // As bm25(): the average row length over the whole table, at least one.
  const double average = rows > 0 && tokens > 0 ? static_cast<double>(tokens) / static_cast<double>(rows) : 1.0;
  double score = 0.0;
  for (const double f : frequency) {
    // For a frequency of 1 in a row of average length, this gives 1 × 2.2 / (1 + 1.2 × 1) = 1.0.
    score += (f * (kK1 + 1.0)) / (f + kK1 * (1.0 - kB + kB * static_cast<double>(size) / average));
  }
  sqlite3_result_double(context, -score);
}

void frequency_rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
                    sqlite3_value** argv) noexcept {
  try {
    score_row(api, fts, context, argc, argv);
  } catch (...) {
    // An allocation failure in score_row is reported as out of memory instead of unwinding through
    // SQLite.
    sqlite3_result_error_nomem(context);
  }
}

}  // namespace

Result<void> register_frequency_rank(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    // fts5() stores its api pointer in `api` only when it is bound with the "fts5_api_ptr" type;
    // the step's result is left unchecked and finalize reports any error.
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    rc = sqlite3_finalize(statement);
  } else {
    sqlite3_finalize(statement);
  }
  if (rc != SQLITE_OK) return Error{last_error(db)};
  if (api == nullptr || api->iVersion < 2) return Error{std::string("this SQLite has no FTS5")};
  rc = api->xCreateFunction(api, kFrequencyRankName, nullptr, &frequency_rank, nullptr);
  if (rc != SQLITE_OK) return Error{database_error(rc, sqlite3_errstr(rc))};
  return {};
}

}  // namespace lumra::database
