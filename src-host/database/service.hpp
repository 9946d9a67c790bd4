#pragma once
// The database service: database files in the per-user folder, their
// connection pools and migrations, and the four "sql" commands.
// Thread-safe; the commands run on worker threads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.hpp"
#include "core/result.hpp"
#include "database/pool.hpp"

namespace lumra::database {

enum class MigrationKind { Up, Down };

// Only up migrations are run.
struct Migration {
  std::int64_t version;
  std::string description;
  std::string sql;
  MigrationKind kind = MigrationKind::Up;
};

// The user's base folder for application configuration, or nothing when it
// cannot be determined. The service joins the application identifier to it.
using ConfigBaseProvider = std::function<std::optional<std::filesystem::path>()>;

class Service {
 public:
  // `pool_settings` applies to every pool the service opens; tests shorten
  // its timeouts.
  Service(ConfigBaseProvider config_base, std::string identifier, PoolSettings pool_settings = {});
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Migrations run on the first successful load of `url` in this run.
  void register_migrations(std::string url, std::vector<Migration> migrations);

  // Opens, migrates and registers `url` as the load command does; used at
  // start-up before the window exists. The error text on failure.
  Result<void> preload(std::string_view url);

  // The "sql" command group: load, execute, select, close.
  bridge::CommandGroup commands();

  // Closes every pool, waiting for running statements. Called at exit.
  void close_all();

  // The command bodies, for callers that are not the bridge. Each answers
  // the JSON text of its result or the error text.
  Result<bridge::JsonText> load(std::string_view db);
  Result<bridge::JsonText> execute(std::string_view db, std::string_view query, const nlohmann::json& values);
  Result<bridge::JsonText> select(std::string_view db, std::string_view query, const nlohmann::json& values);
  Result<bridge::JsonText> close(std::optional<std::string_view> db);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The migrations of "sqlite:app.db".
std::vector<Migration> app_migrations();

}  // namespace lumra::database
