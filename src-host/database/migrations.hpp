#pragma once
// Versioned migrations: the registry of migrations still to run per URL, and
// the runner that applies them and records each in the bookkeeping table.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/migration.hpp"
#include "database/progress.hpp"

namespace lumra::database {

class Connection;
class Pool;

// SHA-384 of the migration's SQL text, 48 bytes.
std::string migration_checksum(std::string_view sql);

// How a run of migrations tells how far it is, and is stopped.
struct MigrationWatch {
  // Reports of the copy made first and of each migration, named after
  // `subject` (the database's URL); none when empty.
  ProgressSink progress;
  std::string subject;
  std::chrono::milliseconds interval = kProgressInterval;  // between reports of one step
  // Once set, the running migration is interrupted and rolled back and no
  // further one starts: the database stays at the last one committed, and
  // the next run applies the rest again.
  const std::atomic<bool>* stop = nullptr;
};

// The work named in a migration run's reports.
inline constexpr std::string_view kMigrationWork = "migration";

// Applies the up migrations of `migrations` that `connection`'s database has
// not recorded, in ascending version order, each in its own transaction with
// its bookkeeping row; checks the recorded ones against their checksums
// first.
Result<void> apply_migrations(Connection& connection, std::span<const Migration> migrations,
                              const MigrationWatch& watch = {});

// The migrations still to run, per URL. Thread-safe.
class MigrationRegistry {
 public:
  void add(std::string url, std::vector<Migration> migrations);

  // Takes the migrations of `url` out of the registry for good and applies
  // them on one connection of `pool`. The lock is held until they have run,
  // so concurrent loads of one URL migrate once.
  Result<void> run_pending(std::string_view url, Pool& pool, const MigrationWatch& watch = {});

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<Migration>, std::less<>> pending_;
};

}  // namespace lumra::database
