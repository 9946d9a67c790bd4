#include "database/migrations.hpp"

#include "database/backup.hpp"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "database/connection.hpp"
#include "database/errors.hpp"
#include "database/pool.hpp"
#include "database/statement.hpp"
#include "database/transaction.hpp"

namespace lumra::database {
namespace {

const std::string kCreateBookkeeping = "CREATE TABLE IF NOT EXISTS " + std::string(kBookkeepingTable) +
                                       " (\n"
                                       "    version BIGINT PRIMARY KEY,\n"
                                       "    description TEXT NOT NULL,\n"
                                       "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                                       "    success BOOLEAN NOT NULL,\n"
                                       "    checksum BLOB NOT NULL,\n"
                                       "    execution_time BIGINT NOT NULL\n"
                                       ")";

Result<Statement> prepare(Connection& connection, const std::string& sql) {
  return Statement::prepare(connection.handle(), sql);
}

std::string table_sql(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(kBookkeepingTable) + std::string(after);
}

Result<std::optional<std::int64_t>> lowest_partial_version(Connection& connection) {
  auto query = prepare(connection, table_sql("SELECT version FROM ", " WHERE success = false ORDER BY version LIMIT 1"));
  if (!query) return Error{query.error()};
  const int stepped = sqlite3_step(query->get());
  if (stepped == SQLITE_ROW) return std::optional<std::int64_t>(sqlite3_column_int64(query->get(), 0));
  if (stepped != SQLITE_DONE) return Error{last_error(connection.handle())};
  return std::optional<std::int64_t>();
}

Result<std::map<std::int64_t, std::string>> recorded_checksums(Connection& connection) {
  auto query = prepare(connection, table_sql("SELECT version, checksum FROM ", " ORDER BY version"));
  if (!query) return Error{query.error()};
  std::map<std::int64_t, std::string> recorded;
  int stepped;
  while ((stepped = sqlite3_step(query->get())) == SQLITE_ROW) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(query->get(), 1));
    const int size = sqlite3_column_bytes(query->get(), 1);
    recorded[sqlite3_column_int64(query->get(), 0)] = bytes != nullptr ? std::string(bytes, size) : std::string();
  }
  if (stepped != SQLITE_DONE) return Error{last_error(connection.handle())};
  return recorded;
}

// Steps a statement that returns no rows.
Result<void> run(Connection& connection, sqlite3_stmt* statement) {
  if (sqlite3_step(statement) != SQLITE_DONE) return Error{last_error(connection.handle())};
  return {};
}

Result<void> record(Connection& connection, const Migration& migration, const std::string& checksum) {
  auto insert = prepare(
      connection, table_sql("INSERT INTO ", " (version, description, success, checksum, execution_time) VALUES (?1, ?2, TRUE, ?3, -1)"));
  if (!insert) return Error{insert.error()};
  sqlite3_bind_int64(insert->get(), 1, migration.version);
  sqlite3_bind_text(insert->get(), 2, migration.description.data(), static_cast<int>(migration.description.size()),
                    SQLITE_STATIC);
  sqlite3_bind_blob(insert->get(), 3, checksum.data(), static_cast<int>(checksum.size()), SQLITE_STATIC);
  return run(connection, insert->get());
}

Result<void> apply_one(Connection& connection, const Migration& migration, const std::string& checksum) {
  const auto started = std::chrono::steady_clock::now();
  {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return Error{migration_failed(migration.version, transaction.error())};
    auto applied = connection.exec(migration.sql.c_str());
    if (applied) applied = record(connection, migration, checksum);
    if (applied) applied = transaction->commit();
    if (!applied) return Error{migration_failed(migration.version, applied.error())};
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  auto update = prepare(connection, table_sql("UPDATE ", " SET execution_time = ?1 WHERE version = ?2"));
  if (!update) return Error{update.error()};
  sqlite3_bind_int64(update->get(), 1, elapsed.count());
  sqlite3_bind_int64(update->get(), 2, migration.version);
  return run(connection, update->get());
}

}  // namespace

std::string migration_checksum(std::string_view sql) {
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int size = 0;
  EVP_Digest(sql.data(), sql.size(), reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_sha384(), nullptr);
  digest.resize(size);
  return digest;
}

Result<void> apply_migrations(Connection& connection, std::span<const Migration> migrations) {
  // The application's own schema: neither the page's checks nor its time
  // budget apply.
  const HostStatements host(connection);
  std::vector<const Migration*> up;
  for (const Migration& migration : migrations) {
    if (migration.kind == MigrationKind::Up) up.push_back(&migration);
  }
  std::stable_sort(up.begin(), up.end(), [](const Migration* a, const Migration* b) { return a->version < b->version; });

  if (auto created = connection.exec(kCreateBookkeeping.c_str()); !created) return created;
  auto partial = lowest_partial_version(connection);
  if (!partial) return Error{partial.error()};
  if (partial.value()) return Error{migration_partial(*partial.value())};

  auto recorded = recorded_checksums(connection);
  if (!recorded) return Error{recorded.error()};
  for (const auto& [version, checksum] : recorded.value()) {
    // Captured by name: clang before 16 cannot capture a structured binding.
    const bool known =
        std::any_of(up.begin(), up.end(), [&, wanted = version](const Migration* m) { return m->version == wanted; });
    if (!known) return Error{migration_missing(version)};
  }

  bool copied = false;
  for (const Migration* migration : up) {
    const std::string checksum = migration_checksum(migration->sql);
    if (const auto found = recorded->find(migration->version); found != recorded->end()) {
      if (found->second != checksum) return Error{migration_modified(migration->version)};
      continue;
    }
    // A database that holds data is copied once, before its first pending
    // migration; if the copy fails, nothing is migrated.
    if (!copied) {
      auto data = holds_data(connection);
      if (!data) return Error{data.error()};
      if (data.value()) {
        if (auto copy = copy_before_migration(connection, migration->version); !copy) return copy;
      }
      copied = true;
    }
    if (auto applied = apply_one(connection, *migration, checksum); !applied) return applied;
  }
  return {};
}

void MigrationRegistry::add(std::string url, std::vector<Migration> migrations) {
  const std::lock_guard lock(mutex_);
  pending_.insert_or_assign(std::move(url), std::move(migrations));
}

Result<void> MigrationRegistry::run_pending(std::string_view url, Pool& pool) {
  const std::lock_guard lock(mutex_);
  const auto found = pending_.find(url);
  if (found == pending_.end()) return {};
  const std::vector<Migration> migrations = std::move(found->second);
  pending_.erase(found);
  auto lease = pool.acquire();
  if (!lease) return Error{lease.error()};
  return apply_migrations(*lease.value(), migrations);
}

}  // namespace lumra::database
