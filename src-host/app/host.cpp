#include "app/host.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "bridge/worker_pool.hpp"
#include "app/app_migrations.hpp"
#include "app/sql_commands.hpp"
#include "database/service.hpp"
#include "platform/user_dirs.hpp"

namespace lumra::app {
namespace {

constexpr std::size_t kConfigStackSize = 8 * 1024 * 1024;

struct ConfigJob {
  std::optional<Result<AppConfig>> result;
};

// Builds the configuration on a thread with an 8 MiB stack and waits for it.
Result<AppConfig> build_config_on_large_stack() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigStackSize);
  ConfigJob job;
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        static_cast<ConfigJob*>(data)->result.emplace(build_config());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

int run_host(const EventLoop& loop) {
  auto config = build_config_on_large_stack();
  if (!config) {
    std::fprintf(stderr, "error while building the application configuration: %s\n", config.error().c_str());
    return kFatalExitStatus;
  }
  // Shared with the command handlers, which may outlive this frame on a
  // worker thread.
  const auto databases = std::make_shared<database::Service>(platform::config_base, std::string(kIdentifier));
  databases->register_migrations(config->database.migrated_url, app_migrations());

  auto workers = std::make_shared<bridge::WorkerPool>();
  const bridge::Bridge bridge(config->permissions, {sql_commands(databases)}, bridge::random_token(), workers);
  for (const std::string& url : config->database.preload) {
    if (auto opened = databases->preload(url); !opened) {
      fatal("error while running the application: failed to preload " + url + ": " + opened.error());
    }
  }

  const auto ran = loop(config.value(), bridge);
  // Answers still running finish before the databases close.
  workers->join();
  databases->close_all();
  if (!ran) fatal(ran.error());
  return 0;
}

}  // namespace lumra::app
