/*
 * Builds the sync command group and the keeper that owns the sync engine. Most commands check
 * their arguments on the calling thread, then post a closure to the engine's thread through
 * on_engine, which answers once with the JSON result or an error. The keeper turns engine status
 * and note changes into host events and chooses how the engine's database connection is opened. It
 * starts the engine when app.db loads, or at once when a folder is given. The status command reads
 * the engine directly without posting.
 */
#include "app/sync_commands.hpp"

#include <atomic>

#include "core/json_text.hpp"
#include "core/log.hpp"
#include "database/connection.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

constexpr std::string_view kAppDatabase = "sqlite:app.db";

// Turns a worker result into a command answer: the error text as it stands, or the value
// serialized as JSON text.
bridge::CommandResult answer_of(const Result<json>& result) {
  if (!result) return Error{result.error()};
  return bridge::JsonText{json_text(result.value())};
}

// Runs `work` on the engine's thread and answers with what it gives.
void on_engine(SyncKeeper& keeper, std::function<Result<json>(sync::SyncWorker&)> work, bridge::Answer answer) {
  keeper.engine().post([work = std::move(work), answer = std::move(answer)](sync::SyncWorker* worker) {
    // A null worker gets a not-loaded error, and `work` is skipped.
    if (worker == nullptr) {
      answer(Error{"the library (sqlite:app.db) is not loaded"});
      return;
    }
    try {
      answer(answer_of(work(*worker)));
    } catch (const std::exception& e) {
      answer(Error{std::string("internal error: ") + e.what()});
    }
  });
}

// Without a string `language` the title falls back to English, but an unknown language name is an
// error rather than a fallback.
Result<std::string> chooser_title_for(const json& args) {
  const auto language = args.find("language");
  if (language == args.end() || !language->is_string()) {
    return std::string(platform::chooser_title(platform::FolderUse::Sync, platform::UiLanguage::English));
  }
  auto known = platform::ui_language(language->get_ref<const std::string&>());
  if (!known) return Error{known.error()};
  return std::string(platform::chooser_title(platform::FolderUse::Sync, known.value()));
}

}  // namespace

SyncKeeper::SyncKeeper(std::shared_ptr<database::Service> databases, std::shared_ptr<bridge::EventHub> events,
                       database::ProgressSink progress, std::filesystem::path data_folder,
                       std::optional<std::filesystem::path> given_folder) {
  // Status and note-change events are published only when an event hub was given; status changes
  // are also logged at debug level.
  sync::SyncListener listener;
  listener.status = [events](const json& status) {
    log::debug("sync status: " + status.dump());
    if (events) events->publish(std::string(kSyncStatusEvent), status);
  };
  listener.notes_changed = [events](const json& changes) {
    if (events) events->publish(std::string(kNotesChangedEvent), changes);
  };
  listener.progress = std::move(progress);
  // With a folder given at start there may be no page to load app.db: the
  // engine's first connection loads it (which starts the engine once more,
  // on a plain connection).
  auto load_first = std::make_shared<std::atomic<bool>>(given_folder.has_value());
  engine_ = std::make_unique<sync::SyncEngine>(
      [databases, load_first] {
        return load_first->exchange(false) ? databases->open_host_connection(kAppDatabase)
                                           : databases->open_loaded_connection(kAppDatabase);
      },
      std::move(data_folder), std::move(listener));
  // A given folder is adopted and the engine started here; otherwise starting waits for loaded().
  if (given_folder) {
    engine_->use_folder(*given_folder);
    engine_->start();
  }
}

// Joining in the destructor keeps the engine thread from outliving the keeper that owns the
// engine.
SyncKeeper::~SyncKeeper() { join(); }

void SyncKeeper::loaded(std::string_view url) {
  // Only a load of app.db starts the engine; other database URLs are ignored.
  if (url == kAppDatabase) engine_->start();
}

void SyncKeeper::stop() { engine_->stop(); }
void SyncKeeper::join() { engine_->join(); }

bridge::CommandGroup sync_commands(SyncKeeper& keeper, std::shared_ptr<platform::FolderChooser> chooser) {
  using bridge::ArgKind;
  bridge::CommandGroup group{"sync", {}};

  group.commands.push_back(
      {"status", {}, [&keeper](const json&) { return bridge::CommandResult(bridge::JsonText{json_text(keeper.engine().status())}); }});

  bridge::Command choose{"choose", {{"language", ArgKind::OptionalText}}, nullptr};
  // The chooser answers through a callback, and `answer` is moved into it, so the call stays
  // unanswered until a folder is picked, the choice is cancelled or it fails.
  choose.start = [&keeper, chooser](const json& args, bridge::Answer answer) {
    auto title = chooser_title_for(args);
    if (!title) {
      answer(Error{title.error()});
      return;
    }
    chooser->choose(platform::FolderUse::Sync, std::move(title.value()),
                    [&keeper, answer = std::move(answer)](platform::ChosenFolder chosen) mutable {
                      if (!chosen) {
                        answer(Error{chosen.error()});
                        return;
                      }
                      // An empty chosen value is a cancel, answered as {cancelled: true} without
                      // touching the engine.
                      if (!chosen.value()) {
                        answer(bridge::JsonText{json_text({{"cancelled", true}})});
                        return;
                      }
                      // The path is lexically normalised before the engine sees it, so
                      // "a/./b/../c" becomes "a/c".
                      const std::filesystem::path folder = chosen.value()->lexically_normal();
                      on_engine(keeper, [folder](sync::SyncWorker& worker) { return worker.choose(folder); },
                                std::move(answer));
                    });
  };
  group.commands.push_back(std::move(choose));

  // Registers an argument-less command that calls the given SyncWorker member on the engine
  // thread; the member pointer is captured by value, so each command keeps its own.
  const auto simple = [&](std::string name, Result<json> (sync::SyncWorker::*work)()) {
    bridge::Command command{std::move(name), {}, nullptr};
    command.start = [&keeper, work](const json&, bridge::Answer answer) {
      on_engine(keeper, [work](sync::SyncWorker& worker) { return (worker.*work)(); }, std::move(answer));
    };
    group.commands.push_back(std::move(command));
  };
  simple("pause", &sync::SyncWorker::pause);
  simple("resume", &sync::SyncWorker::resume);
  simple("stop", &sync::SyncWorker::stop);

  bridge::Command deletes{"deletes", {}, nullptr};
  deletes.start = [&keeper](const json& args, bridge::Answer answer) {
    // find is reached only for an object, so a non-object `args` is rejected below instead of
    // being searched.
    const auto apply = args.is_object() ? args.find("apply") : args.end();
    if (!args.is_object() || apply == args.end() || !apply->is_boolean()) {
      answer(Error{"invalid args `apply` for command `deletes`: it is true or false"});
      return;
    }
    on_engine(keeper, [value = apply->get<bool>()](sync::SyncWorker& worker) { return worker.deletes(value); },
              std::move(answer));
  };
  group.commands.push_back(std::move(deletes));

  // The bridge has already checked `note_id` as a whole number from 0 up, so only unsigned values
  // above INT64_MAX fail the conversion. Those become nullopt and are answered as having no
  // conflict, since no signed id can match them.
  const auto note_id_of = [](const json& args) -> std::optional<std::int64_t> {
    const json& id = args.at("note_id");
    if (id.is_number_unsigned() && id.get<std::uint64_t>() > INT64_MAX) return std::nullopt;
    return id.get<std::int64_t>();
  };

  bridge::Command conflict{"conflict", {{"note_id", ArgKind::Count}}, nullptr};
  conflict.start = [&keeper, note_id_of](const json& args, bridge::Answer answer) {
    const auto id = note_id_of(args);
    if (!id) {
      answer(Error{"no conflict for this note"});
      return;
    }
    on_engine(keeper, [id = *id](sync::SyncWorker& worker) { return worker.conflict(id); }, std::move(answer));
  };
  group.commands.push_back(std::move(conflict));

  bridge::Command resolve{"resolve", {{"note_id", ArgKind::Count}, {"content", ArgKind::Text}}, nullptr};
  resolve.start = [&keeper, note_id_of](const json& args, bridge::Answer answer) {
    const auto id = note_id_of(args);
    if (!id) {
      answer(Error{"no conflict for this note"});
      return;
    }
    on_engine(keeper,
              [id = *id, content = args.at("content").get<std::string>()](sync::SyncWorker& worker) {
                return worker.resolve(id, content);
              },
              std::move(answer));
  };
  group.commands.push_back(std::move(resolve));
  return group;
}

}  // namespace lumra::app
