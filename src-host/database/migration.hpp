#pragma once
// One versioned schema change, as the application registers it.

#include <cstdint>
#include <string>

namespace lumra::database {

enum class MigrationKind { Up, Down };

// Only up migrations are run. The text is recorded by checksum wherever it
// was applied: a shipped text never changes.
struct Migration {
  std::int64_t version;
  std::string description;
  std::string sql;
  MigrationKind kind = MigrationKind::Up;
};

}  // namespace lumra::database
