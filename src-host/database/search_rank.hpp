#pragma once
// A ranking function for full-text queries, registered on every connection.

#include <sqlite3.h>

#include "core/result.hpp"

namespace lumra::database {

// The name the page's SQL calls it by: bm25_frequency(table, weight, ...).
inline constexpr const char* kFrequencyRankName = "bm25_frequency";

// Registers bm25_frequency with the connection's FTS5. It scores a row as
// bm25() does, column weights and length normalisation alike, but leaves out
// each phrase's rarity among all rows. bm25() learns that rarity by counting
// every row that holds the phrase before it scores the first one, which costs
// a pass over the whole index for a common phrase even when the query scores
// a few rows; for a query of one phrase the rarity is one factor common to
// every row, so both order the rows alike. Lower scores are better, as with
// bm25().
Result<void> register_frequency_rank(sqlite3* db);

}  // namespace lumra::database
