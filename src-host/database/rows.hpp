#pragma once
// Row conversion: the rows a statement produces, written as JSON records
// keyed by column name, values by their storage class.

#include <sqlite3.h>

#include <cstddef>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "database/limits.hpp"

namespace lumra::database {

// Writes one JSON list holding the rows of any number of statements, up to
// a size. Not thread-safe: one writer per select.
class RowsWriter {
 public:
  explicit RowsWriter(std::size_t max_bytes = Limits{}.result_bytes);
  ~RowsWriter();
  RowsWriter(const RowsWriter&) = delete;
  RowsWriter& operator=(const RowsWriter&) = delete;

  // Steps `statement` to its end, appending each row. A repeated column name
  // keeps its first position and takes the last value. NULL gives null,
  // INTEGER an integer, REAL a number (not finite: null), TEXT a string (not
  // UTF-8: null), BLOB a list of byte values. Refuses with the
  // result-too-large error, before fetching the value, once the text would
  // pass `max_bytes`.
  Result<void> append_rows(sqlite3_stmt* statement);

  // The finished list; the writer is spent afterwards.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumra::database
