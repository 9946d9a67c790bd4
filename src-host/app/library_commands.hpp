#pragma once
// The "library" command group: the whole library out to a folder of
// Markdown files and back in, and where the library lives. The host does
// the work itself (library/library_files.hpp) on a thread of its own: the
// page only asks, hears progress through the event channel
// ("library-progress" events) and may cancel; the answer carries counts only.
// One import or export runs at a time.

#include <filesystem>
#include <memory>

#include "bridge/command.hpp"
#include "bridge/event_hub.hpp"
#include "database/service.hpp"
#include "platform/folder_chooser.hpp"

namespace lumra::app {

class LibraryJobs;

// Runs the library's jobs. stop() cancels the running one and refuses new
// ones (at shutdown, before the bridge waits for its calls); join() waits for
// it to end (before the databases close).
class LibraryJobRunner {
 public:
  LibraryJobRunner(std::shared_ptr<database::Service> databases, std::shared_ptr<bridge::EventHub> events,
                   std::shared_ptr<platform::FolderChooser> chooser);
  ~LibraryJobRunner();
  LibraryJobRunner(const LibraryJobRunner&) = delete;
  LibraryJobRunner& operator=(const LibraryJobRunner&) = delete;

  void stop();
  void join();
  LibraryJobs& jobs() { return *jobs_; }

 private:
  std::shared_ptr<LibraryJobs> jobs_;
};

// `library_folder` holds app.db; backups are kept in its "backups" folder.
bridge::CommandGroup library_commands(std::filesystem::path library_folder, LibraryJobRunner& runner);

}  // namespace lumra::app
