#pragma once
// The database service: database files in the per-user folder, their
// connection pools and migrations, and the bodies of the four "sql"
// commands (app/sql_commands.hpp offers them to the bridge).
// Thread-safe; the commands run on worker threads.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "database/config_folder.hpp"
#include "database/limits.hpp"
#include "database/migration.hpp"
#include "database/pool.hpp"
#include "database/progress.hpp"

namespace lumra::database {

class Connection;

class Service {
 public:
  // `pool_settings` and `limits` apply to every pool the service opens;
  // tests shorten them.
  Service(ConfigBaseProvider config_base, std::string identifier, PoolSettings pool_settings = {},
          Limits limits = {});
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Migrations run on the first successful load of `url` in this run.
  void register_migrations(std::string url, std::vector<Migration> migrations);

  // Where the reports of migrations go (the page and the log); set before
  // the first load.
  void report_progress_to(ProgressSink sink);

  // Stops a running migration, which rolls back (its database stays as it
  // was, and the next run migrates it again), and any later one. Called when
  // the application closes, so that closing never waits for a long
  // migration.
  void stop_migrations();

  // Opens, migrates and registers `url` as the load command does; used at
  // start-up before the window exists. The error text on failure.
  Result<void> preload(std::string_view url);

  // A connection of its own to `url`'s file for a host job (an import, an
  // export): the database is loaded and migrated first, as the load command
  // does, since the job may be the first thing to touch it in this run. The
  // caller runs its statements under HostStatements.
  Result<std::unique_ptr<Connection>> open_host_connection(std::string_view url);

  // Called after every successful load (the load command, a preload, a host
  // job's), with the URL; set before the first load. Host work that runs
  // beside the page (the history's upkeep) starts from here.
  void when_loaded(std::function<void(std::string_view url)> loaded);

  // A connection of its own to `url`'s file, which must be loaded already
  // (nothing is loaded or migrated here). For host work beside the page.
  Result<std::unique_ptr<Connection>> open_loaded_connection(std::string_view url);

  // Runs `use` under HostStatements on a connection of the loaded `url`'s
  // pool, like the page's statements run there: the error "not loaded"
  // when it is not. For host commands that read or write a loaded database.
  Result<std::string> with_host_connection(std::string_view url,
                                           const std::function<Result<std::string>(Connection&)>& use);

  // Closes every pool, waiting for running statements. Called at exit.
  void close_all();

  // The command bodies. Each answers the JSON text of its result or the
  // error text, and never throws.
  Result<std::string> load(std::string_view db);
  Result<std::string> execute(std::string_view db, std::string_view query, const nlohmann::json& values);
  Result<std::string> select(std::string_view db, std::string_view query, const nlohmann::json& values);
  Result<std::string> close(std::optional<std::string_view> db);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumra::database
