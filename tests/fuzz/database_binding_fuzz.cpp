// Value binding and row conversion of the database commands, against a
// fresh in-memory database per input. The input's first line is the JSON
// list of values, the rest the SQL, run one statement at a time as the
// commands do. Whatever the statements and values, binding either works or
// gives an error, and the rows written are well-formed JSON.
//
// Uses only binding.hpp and rows.hpp of the database folder, and the
// bridge's nesting limit that every message passes first.

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/bridge.hpp"
#include "database/binding.hpp"
#include "database/rows.hpp"

namespace {

using nlohmann::json;

// About a tenth of a second of SQLite work per input, so a recursive query
// ends in an interrupt rather than a fuzzer timeout.
constexpr int kProgressCallsAllowed = 10'000;

int deny_outside_files(void*, int action, const char*, const char*, const char*, const char*) {
  return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

class MemoryDatabase {
 public:
  MemoryDatabase() {
    sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_set_authorizer(db_, deny_outside_files, nullptr);
    sqlite3_progress_handler(db_, 1000, [](void* calls) -> int { return ++*static_cast<int*>(calls) > kProgressCallsAllowed; },
                             &progress_calls_);
    sqlite3_exec(db_,
                 "CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, a);"
                 "INSERT INTO t VALUES (1, 1.5, 'caf\xC3\xA9', x'00ff', NULL), (-9223372036854775808, 1e308, '', x'', 'x');",
                 nullptr, nullptr, nullptr);
  }
  ~MemoryDatabase() { sqlite3_close_v2(db_); }
  MemoryDatabase(const MemoryDatabase&) = delete;
  MemoryDatabase& operator=(const MemoryDatabase&) = delete;

  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  int progress_calls_ = 0;
};

// Runs every statement of `sql` with `values`; the rows' JSON text, or
// nothing when a statement failed.
bool run(sqlite3* db, std::string_view sql, const json& values, std::string& text) {
  lumra::database::RowsWriter rows;
  std::size_t next_bare = 0;
  while (!sql.empty()) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, &tail) != SQLITE_OK) return false;
    sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
    if (statement == nullptr) continue;
    const bool ran = lumra::database::bind_values(statement, values, next_bare) && rows.append_rows(statement);
    sqlite3_finalize(statement);
    if (!ran) return false;
  }
  text = rows.finish();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view sql = input.substr(newline + 1);
  // The commands refuse a NUL in the query; VACUUM INTO writes a file.
  if (sql.find('\0') != std::string_view::npos || sql.size() > 4096) return 0;
  std::string lower(sql);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("vacuum") != std::string::npos) return 0;
  // The bridge refuses deeper messages before the commands see them.
  const std::string_view values_text = input.substr(0, newline);
  if (!lumra::bridge::nesting_within(values_text, lumra::bridge::kMaxJsonDepth)) return 0;
  json values = json::parse(values_text, nullptr, /*allow_exceptions=*/false);
  if (values.is_discarded()) return 0;
  if (!values.is_array()) values = json::array({values});

  MemoryDatabase database;
  std::string text;
  if (run(database.get(), sql, values, text) && json::parse(text, nullptr, false).is_discarded()) std::abort();
  return 0;
}
