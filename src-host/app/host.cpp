#include "app/host.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bridge/worker_pool.hpp"
#include "core/build_info.hpp"
#include "database/service.hpp"
#include "platform/user_dirs.hpp"

namespace lumra::app {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

int run_host(const EventLoop& loop) {
  database::Service database(platform::config_base, build_info::kIdentifier);
  database.register_migrations("sqlite:app.db", database::app_migrations());

  auto config = build_config();
  if (!config) {
    std::fprintf(stderr, "error while building the application configuration: %s\n", config.error().c_str());
    return kFatalExitStatus;
  }

  auto workers = std::make_shared<bridge::WorkerPool>();
  bridge::Bridge bridge(config->permissions, {database.commands()}, bridge::random_token(), workers);
  for (const std::string& url : config->database.preload) {
    if (auto opened = database.preload(url); !opened) {
      fatal("error while running the application: failed to preload " + url + ": " + opened.error());
    }
  }

  const auto ran = loop(config.value(), bridge);
  // Answers still running finish before the databases close.
  workers->join();
  database.close_all();
  if (!ran) fatal(ran.error());
  return 0;
}

}  // namespace lumra::app
