#pragma once
// A consistent copy of a database file before its schema changes, made with
// SQLite's online backup API into a "backups" folder beside the file. The
// copies of one file are named "<file>.before-<version>"; the newest three
// are kept. Functions only; thread-safe as far as the connection is used by
// one thread at a time, like every connection.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/result.hpp"

namespace lumra::database {

class Connection;

inline constexpr std::size_t kKeptBackups = 3;

// Where the copies of a database file go: this folder beside it.
inline std::filesystem::path backup_folder(const std::filesystem::path& database_folder) {
  return database_folder / "backups";
}

// Whether the connection's database holds anything worth a copy: tables,
// views or indexes besides the migrations' bookkeeping.
Result<bool> holds_data(Connection& connection);

// Copies the connection's database file (an in-memory database has none and
// is left alone) to backups/<file>.before-<version>, written under a
// temporary name and renamed into place, then removes all but the newest
// kKeptBackups copies of that file. The error names the cause.
Result<void> copy_before_migration(Connection& connection, std::int64_t version);

}  // namespace lumra::database
