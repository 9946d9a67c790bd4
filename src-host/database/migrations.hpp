#pragma once
// Versioned migrations: the registry of migrations still to run per URL, and
// the runner that applies them and records each in the bookkeeping table.

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/migration.hpp"

namespace lumra::database {

class Connection;
class Pool;

// SHA-384 of the migration's SQL text, 48 bytes.
std::string migration_checksum(std::string_view sql);

// Applies the up migrations of `migrations` that `connection`'s database has
// not recorded, in ascending version order, each in its own transaction with
// its bookkeeping row; checks the recorded ones against their checksums.
Result<void> apply_migrations(Connection& connection, std::span<const Migration> migrations);

// The migrations still to run, per URL. Thread-safe.
class MigrationRegistry {
 public:
  void add(std::string url, std::vector<Migration> migrations);

  // Takes the migrations of `url` out of the registry for good and applies
  // them on one connection of `pool`. The lock is held until they have run,
  // so concurrent loads of one URL migrate once.
  Result<void> run_pending(std::string_view url, Pool& pool);

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<Migration>, std::less<>> pending_;
};

}  // namespace lumra::database
