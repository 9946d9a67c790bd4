#include "app/library_commands.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/json_text.hpp"
#include "database/backup.hpp"
#include "database/connection.hpp"
#include "library/library_files.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

constexpr std::string_view kAppDatabase = "sqlite:app.db";
// Progress events at most this often (and at every change of phase).
constexpr std::chrono::milliseconds kProgressInterval{100};

bridge::CommandResult answer_json(const json& value) { return bridge::JsonText{json_text(value)}; }

// The chooser's title, the host's own text in the language the page names
// ("en", "fr" or "de"; English when it names none).
Result<std::string> chooser_title_for(const json& args, platform::FolderUse use) {
  const auto language = args.find("language");
  if (language == args.end() || !language->is_string()) {
    return std::string(platform::chooser_title(use, platform::UiLanguage::English));
  }
  auto known = platform::ui_language(language->get_ref<const std::string&>());
  if (!known) return Error{known.error()};
  return std::string(platform::chooser_title(use, known.value()));
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// One job at a time, each on a thread of its own so that no bridge worker
// waits for it, nor for the user choosing its folder.
class LibraryJobs : public std::enable_shared_from_this<LibraryJobs> {
 public:
  LibraryJobs(std::shared_ptr<database::Service> databases, std::shared_ptr<bridge::EventHub> events,
              std::shared_ptr<platform::FolderChooser> chooser)
      : databases_(std::move(databases)), events_(std::move(events)), chooser_(std::move(chooser)) {}

  using Work = std::function<bridge::CommandResult(database::Connection&, const std::filesystem::path&,
                                                   const library::JobControl&)>;

  // Asks for a folder and returns; once it is chosen, opens app.db and runs
  // `work` there on the job's thread, answering its result; {"cancelled":true}
  // when no folder was chosen. The chooser is part of the job: while it is
  // open, another job (and so another chooser) is refused.
  void start(std::string job, platform::FolderUse use, const json& args, Work work, bridge::Answer answer) {
    auto title = chooser_title_for(args, use);
    if (!title) {
      answer(Error{title.error()});
      return;
    }
    std::uint64_t question = 0;
    {
      std::lock_guard lock(mutex_);
      if (closed_) {
        answer(Error{"the application is closing: the call was not run"});
        return;
      }
      if (running_) {
        answer(Error{"An import or an export is already running; wait for it to end or cancel it"});
        return;
      }
      if (thread_.joinable()) thread_.join();  // the last job, ended
      running_ = true;
      cancel_ = false;
      choosing_ = Choosing{std::move(job), std::move(work), std::move(answer)};
      question = ++questions_;
    }
    // Outside the lock: a chooser may answer at once, on this thread.
    chooser_->choose(use, std::move(title.value()), [jobs = weak_from_this(), question](platform::ChosenFolder chosen) {
      if (const auto alive = jobs.lock()) alive->chosen(question, std::move(chosen));
    });
  }

  bool cancel() {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    cancel_ = true;
    return true;
  }

  // A call still waiting for its folder is answered now, as cancelled; the
  // chooser's later answer is then dropped.
  void stop() {
    std::optional<Choosing> waiting;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      cancel_ = true;
      waiting = std::exchange(choosing_, std::nullopt);
      if (waiting) running_ = false;
    }
    if (waiting) waiting->answer(answer_json({{"cancelled", true}}));
  }

  void join() {
    std::thread ending;
    {
      std::lock_guard lock(mutex_);
      ending = std::move(thread_);
    }
    if (ending.joinable()) ending.join();
  }

 private:
  // A call whose folder the user is choosing.
  struct Choosing {
    std::string job;
    Work work;
    bridge::Answer answer;
  };

  void chosen(std::uint64_t question, platform::ChosenFolder chosen) {
    std::unique_lock lock(mutex_);
    if (!choosing_ || question != questions_) return;  // answered by stop()
    Choosing call = std::move(*std::exchange(choosing_, std::nullopt));
    if (!chosen || !chosen.value()) {
      running_ = false;
      lock.unlock();
      call.answer(chosen ? answer_json({{"cancelled", true}}) : bridge::CommandResult(Error{chosen.error()}));
      return;
    }
    thread_ = std::thread([this, call = std::move(call), folder = std::move(*chosen.value())]() mutable {
      auto result = run(call.job, folder, call.work);
      {
        std::lock_guard done(mutex_);
        running_ = false;
      }
      call.answer(std::move(result));
    });
  }

  bridge::CommandResult run(const std::string& job, const std::filesystem::path& folder, const Work& work) {
    try {
      auto connection = databases_->open_host_connection(kAppDatabase);
      if (!connection) return Error{connection.error()};
      library::JobControl control;
      control.cancel = &cancel_;
      auto last = std::chrono::steady_clock::time_point();
      std::optional<library::Phase> last_phase;
      control.progress = [&](const library::Progress& progress) {
        const auto now = std::chrono::steady_clock::now();
        const bool last_one = progress.total > 0 && progress.done == progress.total;
        if (progress.phase == last_phase && !last_one && now - last < kProgressInterval) return;
        last = now;
        last_phase = progress.phase;
        events_->publish("library-progress", {{"job", job}, {"phase", library::wire_name(progress.phase)},
                                              {"done", progress.done}, {"total", progress.total}});
      };
      return work(*connection.value(), folder, control);
    } catch (const std::exception& e) {
      return Error{std::string("internal error: ") + e.what()};
    }
  }

  std::shared_ptr<database::Service> databases_;
  std::shared_ptr<bridge::EventHub> events_;
  std::shared_ptr<platform::FolderChooser> chooser_;
  std::mutex mutex_;
  std::thread thread_;
  bool running_ = false;
  bool closed_ = false;
  std::optional<Choosing> choosing_;
  std::uint64_t questions_ = 0;  // the number of the last question asked
  std::atomic<bool> cancel_ = false;
};

LibraryJobRunner::LibraryJobRunner(std::shared_ptr<database::Service> databases,
                                   std::shared_ptr<bridge::EventHub> events,
                                   std::shared_ptr<platform::FolderChooser> chooser)
    : jobs_(std::make_shared<LibraryJobs>(std::move(databases), std::move(events), std::move(chooser))) {}

LibraryJobRunner::~LibraryJobRunner() {
  stop();
  join();
}

void LibraryJobRunner::stop() { jobs_->stop(); }
void LibraryJobRunner::join() { jobs_->join(); }

bridge::CommandGroup library_commands(std::filesystem::path library_folder, LibraryJobRunner& runner) {
  using bridge::ArgKind;
  bridge::CommandGroup group{"library", {}};
  LibraryJobs& jobs = runner.jobs();

  bridge::Command export_command{"export", {{"language", ArgKind::OptionalText}}, nullptr};
  export_command.start = [&jobs](const json& args, bridge::Answer answer) {
    jobs.start(
        "export", platform::FolderUse::Export, args,
        [](database::Connection& connection, const std::filesystem::path& into,
           const library::JobControl& control) -> bridge::CommandResult {
          auto summary = library::export_library(connection, into, now_seconds(), control);
          if (!summary) return Error{summary.error()};
          if (summary->cancelled) return answer_json({{"stopped", true}});
          return answer_json({{"folder", summary->folder_name}, {"folders", summary->folders}, {"notes", summary->notes}});
        },
        std::move(answer));
  };
  group.commands.push_back(std::move(export_command));

  bridge::Command import_command{"import", {{"language", ArgKind::OptionalText}}, nullptr};
  import_command.start = [&jobs](const json& args, bridge::Answer answer) {
    jobs.start(
        "import", platform::FolderUse::Import, args,
        [](database::Connection& connection, const std::filesystem::path& from,
           const library::JobControl& control) -> bridge::CommandResult {
          auto summary = library::import_library(connection, from, control);
          if (!summary) return Error{summary.error()};
          if (summary->cancelled) return answer_json({{"stopped", true}});
          // The import's notes are those with an id from firstNoteId to
          // lastNoteId (null when none was added): undoing the import
          // deletes that range, which moves them to the Trash.
          const auto id_or_null = [&](std::int64_t id) { return summary->notes > 0 ? json(id) : json(nullptr); };
          json skipped = json::array();
          for (const auto& file : summary->skipped) {
            skipped.push_back({{"path", file.path}, {"reason", library::wire_name(file.reason)}});
          }
          return answer_json({{"files", summary->files},
                              {"notes", summary->notes},
                              {"firstNoteId", id_or_null(summary->first_note_id)},
                              {"lastNoteId", id_or_null(summary->last_note_id)},
                              {"duplicates", summary->duplicates},
                              {"folders", summary->folders},
                              {"skipped", std::move(skipped)},
                              {"skippedTotal", summary->skipped_total}});
        },
        std::move(answer));
  };
  group.commands.push_back(std::move(import_command));

  group.commands.push_back({"cancel", {}, [&jobs](const json&) -> bridge::CommandResult {
                              return bridge::JsonText{jobs.cancel() ? "true" : "false"};
                            }});

  group.commands.push_back({"locations", {}, [library_folder](const json&) -> bridge::CommandResult {
                              return bridge::JsonText{json_text({{"library", library_folder.string()},
                                                            {"backups", database::backup_folder(library_folder).string()}})};
                            }});
  return group;
}

}  // namespace lumra::app
