#include "app/host.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/app_migrations.hpp"
#include "app/history_commands.hpp"
#include "app/library_commands.hpp"
#include "app/picture_commands.hpp"
#include "app/sql_commands.hpp"
#include "app/sync_commands.hpp"
#include "app/work_progress.hpp"
#include "bridge/worker_pool.hpp"
#include "core/build_info.hpp"
#include "database/config_folder.hpp"
#include "database/service.hpp"
#include "platform/user_dirs.hpp"

namespace lumra::app {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

int run_host(const EventLoop& loop, std::shared_ptr<platform::FolderChooser> chooser,
             std::optional<std::filesystem::path> sync_folder) {
  auto config = build_config();
  if (!config) {
    std::fprintf(stderr, "error while building the application configuration: %s\n", config.error().c_str());
    return kFatalExitStatus;
  }
  // Shared with the command handlers, which may outlive this frame on a
  // worker thread.
  const auto databases = std::make_shared<database::Service>(platform::config_base, std::string(build_info::kIdentifier));
  databases->register_migrations(config->database.migrated_url, app_migrations());
  const std::filesystem::path library_folder =
      database::database_folder(platform::config_base, build_info::kIdentifier).value_or(std::filesystem::path());

  auto workers = std::make_shared<bridge::WorkerPool>();
  const auto events = std::make_shared<bridge::EventHub>();
  // A library made by an older version may take most of a minute to
  // migrate: the page shows how far it is while its load call waits.
  databases->report_progress_to(work_progress_reporter(events));
  // Packs, thins and expires the note versions whatever the page shows,
  // from the first load of app.db on.
  HistoryKeeper history(databases, events, work_progress_reporter(events));
  // Keeps the sync folder whatever the page shows, from the first load of
  // app.db on (at once when a folder is given).
  SyncKeeper sync(databases, events, work_progress_reporter(events), library_folder, std::move(sync_folder));
  databases->when_loaded([&history, &sync](std::string_view url) {
    history.loaded(url);
    sync.loaded(url);
  });
  LibraryJobRunner library_jobs(databases, events, chooser);
  PictureFetcher pictures;
  bridge::Bridge bridge(config->permissions,
                        {sql_commands(databases), library_commands(library_folder, library_jobs),
                         bridge::event_commands(*events), picture_commands(pictures),
                         history_commands(history), sync_commands(sync, chooser)},
                        bridge::random_token(), workers);
  // On the way out, long polls are answered and a running import, export or
  // migration is cancelled (rolled back), so the bridge's wait for its calls
  // is short.
  bridge.on_close([events, databases, &library_jobs, &pictures, &history, &sync] {
    events->close();
    history.stop();
    sync.stop();
    databases->stop_migrations();
    library_jobs.stop();
    pictures.stop();
  });
  for (const std::string& url : config->database.preload) {
    if (auto opened = databases->preload(url); !opened) {
      fatal("error while running the application: failed to preload " + url + ": " + opened.error());
    }
  }

  const auto ran = loop(config.value(), bridge);
  // Answers still running finish before the databases close.
  workers->join();
  library_jobs.join();
  pictures.join();
  history.join();
  sync.join();
  databases->when_loaded(nullptr);
  databases->close_all();
  if (!ran) fatal(ran.error());
  return 0;
}

}  // namespace lumra::app
