// Placeholder service: the command names exist (so admission and argument
// reading can be exercised) but every command answers "not yet available".

#include "database/service.hpp"

namespace lumra::database {

struct Service::Impl {};

Service::Service(ConfigBaseProvider, std::string) : impl_(std::make_shared<Impl>()) {}
Service::~Service() = default;

void Service::register_migrations(std::string, std::vector<Migration>) {}

Result<void> Service::preload(std::string_view) { return {}; }

bridge::CommandGroup Service::commands() {
  using bridge::ArgKind;
  const auto unavailable = [](const nlohmann::json&) -> bridge::CommandResult {
    return Error{"the database service is not yet available"};
  };
  const bridge::ArgSpec db{"db", ArgKind::Text};
  const bridge::ArgSpec query{"query", ArgKind::Text};
  const bridge::ArgSpec values{"values", ArgKind::List};
  return {"sql",
          {
              {"load", {db}, unavailable},
              {"execute", {db, query, values}, unavailable},
              {"select", {db, query, values}, unavailable},
              {"close", {{"db", ArgKind::OptionalText}}, unavailable},
          }};
}

void Service::close_all() {}

std::vector<Migration> app_migrations() { return {}; }

}  // namespace lumra::database
