/*
 * Runs versioned schema migrations on one SQLite connection and keeps a bookkeeping table of those
 * applied. apply_migrations sorts the up migrations and stops on any recorded row that is partial,
 * no longer listed or whose SHA-384 checksum changed. It then copies a database that holds data
 * once and applies each pending migration in its own transaction through apply_one. StepReports
 * turns the rows counted while a script runs into throttled progress reports and carries the stop
 * flag that interrupts it. MigrationRegistry holds each URL's migrations until the first load runs
 * them under its lock.
 */
#include "database/migrations.hpp"

#include "database/backup.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "core/sha384.hpp"
#include "database/connection.hpp"
#include "database/errors.hpp"
#include "database/pool.hpp"
#include "database/statement.hpp"
#include "database/transaction.hpp"

namespace lumra::database {
namespace {

// IF NOT EXISTS lets every run issue this statement before it reads the table.
const std::string kCreateBookkeeping = "CREATE TABLE IF NOT EXISTS " + std::string(kBookkeepingTable) +
                                       " (\n"
                                       "    version BIGINT PRIMARY KEY,\n"
                                       "    description TEXT NOT NULL,\n"
                                       "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                                       "    success BOOLEAN NOT NULL,\n"
                                       "    checksum BLOB NOT NULL,\n"
                                       "    execution_time BIGINT NOT NULL\n"
                                       ")";

constexpr std::string_view kStopped = "stopped: the application is closing";

Result<Statement> prepare(Connection& connection, const std::string& sql) {
  return Statement::prepare(connection.handle(), sql);
}

std::string table_sql(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(kBookkeepingTable) + std::string(after);
}

Result<std::optional<std::int64_t>> lowest_partial_version(Connection& connection) {
  // ORDER BY with LIMIT 1 yields the lowest such version, so the error names the first one to fix;
  // no row gives an empty optional rather than an error.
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
    // A zero-length blob comes back as a null pointer and is stored as an empty string, which
    // never equals a 48-byte checksum, so that version is later reported as modified.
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
  // The row is written with success TRUE inside the migration's own transaction and a placeholder
  // execution_time of -1, which apply_one replaces after the commit.
  auto insert = prepare(
      connection, table_sql("INSERT INTO ", " (version, description, success, checksum, execution_time) VALUES (?1, ?2, TRUE, ?3, -1)"));
  if (!insert) return Error{insert.error()};
  sqlite3_bind_int64(insert->get(), 1, migration.version);
  // SQLITE_STATIC suffices because description and checksum outlive the single step taken in run.
  sqlite3_bind_text(insert->get(), 2, migration.description.data(), static_cast<int>(migration.description.size()),
                    SQLITE_STATIC);
  sqlite3_bind_blob(insert->get(), 3, checksum.data(), static_cast<int>(checksum.size()), SQLITE_STATIC);
  return run(connection, insert->get());
}

// Runs each statement of `sql` in turn, as sqlite3_exec does, keeping the
// rows each one walked in `counter` before it is finalized.
Result<void> run_script(Connection& connection, const std::string& sql, ScanCounter& counter) {
  sqlite3* db = connection.handle();
  const char* rest = sql.c_str();
  while (*rest != '\0') {
    sqlite3_stmt* statement = nullptr;
    const char* next = nullptr;
    // Length -1 makes SQLite read up to the terminating NUL; next points just past the statement
    // prepared, so the loop walks the script one statement at a time.
    if (sqlite3_prepare_v2(db, rest, -1, &statement, &next) != SQLITE_OK) return Error{last_error(db)};
    rest = next;
    if (statement == nullptr) continue;  // blanks or a comment
    int stepped;
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    std::optional<std::string> failure;
    // The error text is taken before finalize, while the failing statement still exists.
    if (stepped != SQLITE_DONE) failure = last_error(db);
    counter.finishing(statement);
    sqlite3_finalize(statement);
    if (failure) return Error{std::move(*failure)};
  }
  return {};
}

// The integer a migration's count statement answers; 0 (nothing counted)
// when it answers none or fails: the count only feeds the reports.
std::int64_t count_total(Connection& connection, const MigrationCount& counts) {
  auto query = prepare(connection, counts.total_sql);
  if (!query || sqlite3_step(query->get()) != SQLITE_ROW) return 0;
  // A negative answer is clamped, so -5 becomes 0 and the step reports no total.
  return std::max<std::int64_t>(0, sqlite3_column_int64(query->get(), 0));
}

// The reports of one run: one step for the copy made first, one per
// migration, each reported when it starts, at most every kProgressInterval
// while it runs, and when it ends.
class StepReports {
 public:
  // steps is the count the caller worked out: the pending migrations plus one when a copy is made
  // first. watch is held by reference and must outlive this object.
  StepReports(const MigrationWatch& watch, int steps) : watch_(watch) {
    progress_.work = std::string(kMigrationWork);
    progress_.subject = watch.subject;
    progress_.steps = steps;
  }

  bool stopped() const { return watch_.stop != nullptr && watch_.stop->load(); }

  void start(std::string step, std::int64_t total = 0, std::string unit = {}) {
    progress_.step = std::move(step);
    // Each start moves to the next step and resets done, so no count carries over from the
    // previous step.
    ++progress_.step_number;
    progress_.done = 0;
    progress_.total = total;
    progress_.unit = std::move(unit);
    send();
  }

  // From the progress handler: reports `done` when it is time; true to stop.
  bool tick(const std::function<std::int64_t()>& done) {
    if (stopped()) return true;
    // An uncounted step has nothing new to say until it ends.
    if (!watch_.progress || progress_.total == 0 || Clock::now() - sent_ < watch_.interval) return false;
    // done is clamped to total. With total 1000, passes 2 and 2400 rows counted, 2400 / 2 = 1200
    // is reported as 1000.
    progress_.done = std::min(progress_.total, done());
    send();
    return false;
  }

  void end() {
    // For an uncounted step, total and done are both 0 after start, so the opening report stands
    // as the final one and nothing more is sent.
    if (progress_.done == progress_.total) return;
    progress_.done = progress_.total;
    send();
  }

 private:
  using Clock = std::chrono::steady_clock;
  void send() {
    sent_ = Clock::now();
    if (watch_.progress) watch_.progress(progress_);
  }
  const MigrationWatch& watch_;
  WorkProgress progress_;
  Clock::time_point sent_;
};

Result<void> apply_one(Connection& connection, const Migration& migration, const std::string& checksum,
                       StepReports& reports) {
  // Timing starts before the transaction, so the stored time covers the count, the script, the
  // bookkeeping insert and the commit.
  const auto started = std::chrono::steady_clock::now();
  {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return Error{migration_failed(migration.version, transaction.error())};
    // The total is read inside the migration's transaction, before any statement of its script
    // runs.
    const std::int64_t total = migration.counts ? count_total(connection, *migration.counts) : 0;
    // A passes value below 1 is taken as 1, so the division in the tick never divides by zero.
    const int passes = migration.counts ? std::max(1, migration.counts->passes) : 1;
    reports.start(migration.description, total, migration.counts ? migration.counts->unit : std::string());
    ScanCounter counter(connection.handle());
    Result<void> applied;
    {
      const ProgressWatch watch(connection, [&] {
        // Dividing by passes turns scanned rows into counted items: with passes 2 and 1000 rows
        // walked, 500 is reported.
        return reports.tick([&] { return total > 0 ? counter.rows() / passes : 0; });
      });
      applied = run_script(connection, migration.sql, counter);
    }
    // Interrupted by the stop, or done before it was seen: either way the
    // migration is not kept.
    if (reports.stopped()) applied = Error{std::string(kStopped)};
    // The bookkeeping row goes into the same transaction, so it commits together with the schema
    // change or not at all. Each step runs only while the previous one succeeded.
    if (applied) applied = record(connection, migration, checksum);
    if (applied) applied = transaction->commit();
    if (!applied) return Error{migration_failed(migration.version, applied.error())};
    reports.end();
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  // This update runs after the commit, outside any transaction. If it fails, the migration stays
  // applied and its row keeps execution_time -1.
  auto update = prepare(connection, table_sql("UPDATE ", " SET execution_time = ?1 WHERE version = ?2"));
  if (!update) return Error{update.error()};
  // elapsed is stored in nanoseconds: 1.5 s is written as 1500000000.
  sqlite3_bind_int64(update->get(), 1, elapsed.count());
  sqlite3_bind_int64(update->get(), 2, migration.version);
  return run(connection, update->get());
}

}  // namespace

std::string migration_checksum(std::string_view sql) { return sha384(sql); }

Result<void> apply_migrations(Connection& connection, std::span<const Migration> migrations,
                              const MigrationWatch& watch) {
  // The application's own schema: neither the page's checks nor its time
  // budget apply.
  const HostStatements host(connection);
  std::vector<const Migration*> up;
  for (const Migration& migration : migrations) {
    if (migration.kind == MigrationKind::Up) up.push_back(&migration);
  }
  // stable_sort keeps the given order among migrations that share a version.
  std::stable_sort(up.begin(), up.end(), [](const Migration* a, const Migration* b) { return a->version < b->version; });

  if (auto created = connection.exec(kCreateBookkeeping.c_str()); !created) return created;
  // A row with success = false stops the run before the recorded checksums are read.
  auto partial = lowest_partial_version(connection);
  if (!partial) return Error{partial.error()};
  if (partial.value()) return Error{migration_partial(*partial.value())};

  auto recorded = recorded_checksums(connection);
  if (!recorded) return Error{recorded.error()};
  // Every recorded version must still be among the up migrations; one with no counterpart stops
  // the run with migration_missing.
  for (const auto& [version, checksum] : recorded.value()) {
    // Captured by name: clang before 16 cannot capture a structured binding.
    const bool known =
        std::any_of(up.begin(), up.end(), [&, wanted = version](const Migration* m) { return m->version == wanted; });
    if (!known) return Error{migration_missing(version)};
  }

  std::vector<std::pair<const Migration*, std::string>> pending;
  for (const Migration* migration : up) {
    std::string checksum = migration_checksum(migration->sql);
    // A recorded version with the same checksum is skipped. A differing checksum stops the run
    // before anything is applied.
    if (const auto found = recorded->find(migration->version); found != recorded->end()) {
      if (found->second != checksum) return Error{migration_modified(migration->version)};
      continue;
    }
    pending.emplace_back(migration, std::move(checksum));
  }
  // With nothing pending, no copy is made and no report is sent.
  if (pending.empty()) return {};

  // A database that holds data is copied once, before its first pending
  // migration; if the copy fails, nothing is migrated.
  auto data = holds_data(connection);
  if (!data) return Error{data.error()};
  // Three pending migrations on a database that holds data give four steps, with the copy first.
  StepReports reports(watch, static_cast<int>(pending.size()) + (data.value() ? 1 : 0));
  // A stop that is already set fails the run before the copy, naming the first pending version.
  if (reports.stopped()) return Error{migration_failed(pending.front().first->version, kStopped)};
  if (data.value()) {
    reports.start("copy before migration");
    if (auto copy = copy_before_migration(connection, pending.front().first->version); !copy) return copy;
    reports.end();
  }
  for (const auto& [migration, checksum] : pending) {
    // Checked between migrations, so a stop set during one is honoured before the next starts;
    // those already committed stay.
    if (reports.stopped()) return Error{migration_failed(migration->version, kStopped)};
    if (auto applied = apply_one(connection, *migration, checksum, reports); !applied) return applied;
  }
  return {};
}

void MigrationRegistry::add(std::string url, std::vector<Migration> migrations) {
  const std::lock_guard lock(mutex_);
  // A second add for the same URL replaces the earlier list rather than appending to it.
  pending_.insert_or_assign(std::move(url), std::move(migrations));
}

Result<void> MigrationRegistry::run_pending(std::string_view url, Pool& pool, const MigrationWatch& watch) {
  const std::lock_guard lock(mutex_);
  // A URL with no entry, including one whose migrations were already taken, is a success with
  // nothing to do.
  const auto found = pending_.find(url);
  if (found == pending_.end()) return {};
  // The entry is removed before the pool is used. If acquiring or migrating then fails, the
  // migrations are gone, and the next call for this URL succeeds without running them.
  const std::vector<Migration> migrations = std::move(found->second);
  pending_.erase(found);
  // The registry lock is still held while waiting for a connection, which can take up to the
  // pool's acquire_timeout.
  auto lease = pool.acquire();
  if (!lease) return Error{lease.error()};
  return apply_migrations(*lease.value(), migrations, watch);
}

}  // namespace lumra::database
