#pragma once
// One versioned schema change, as the application registers it.

#include <cstdint>
#include <optional>
#include <string>

namespace lumra::database {

enum class MigrationKind { Up, Down };

// What a long migration counts while it runs, for its progress reports: the
// rows its full table scans walk (its own statements' and the ones SQLite
// runs for it, such as a full-text index reading its content), out of a
// total read just before it starts.
struct MigrationCount {
  std::string total_sql;  // one cheap statement answering one integer
  std::string unit;       // what is counted, as reports name it: "notes"
  int passes = 1;         // full scans over those rows that the text makes
};

// Only up migrations are run. The text is recorded by checksum wherever it
// was applied: a shipped text never changes. `counts` is not part of it.
struct Migration {
  std::int64_t version;
  std::string description;
  std::string sql;
  MigrationKind kind = MigrationKind::Up;
  std::optional<MigrationCount> counts = std::nullopt;
};

}  // namespace lumra::database
