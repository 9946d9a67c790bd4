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

namespace lumra::database {

struct Migration {
  std::int64_t version;
  std::string description;
  std::string sql;
};

// The user's base folder for application configuration, or nothing when it
// cannot be determined. The service joins the application identifier to it.
using ConfigBaseProvider = std::function<std::optional<std::filesystem::path>()>;

class Service {
 public:
  Service(ConfigBaseProvider config_base, std::string identifier);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  void register_migrations(std::string url, std::vector<Migration> migrations);

  // Opens, migrates and registers `url` as the load command does; used at
  // start-up before the window exists. The error text on failure.
  Result<void> preload(std::string_view url);

  // The "sql" command group: load, execute, select, close.
  bridge::CommandGroup commands();

  // Closes every pool, waiting for running statements. Called at exit.
  void close_all();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The three migrations of "sqlite:app.db".
std::vector<Migration> app_migrations();

}  // namespace lumra::database
