/*
 * Runs the history's background upkeep on the app database and exposes the history commands to the
 * page. HistoryKeeper creates the upkeep with a factory that opens connections to the loaded app
 * database and a callback that adds its removals to a running total. The upkeep starts only when
 * that database reports loaded. The "history" command group reads versions and usage and removes
 * old versions through a HistoryStore on the host connection, and its removals go into the same
 * total that usage reports and the removal event carries.
 */
#include "app/history_commands.hpp"

#include <algorithm>
#include <span>

#include "core/json_text.hpp"
#include "database/connection.hpp"
#include "history/history_store.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

constexpr std::string_view kAppDatabase = "sqlite:app.db";
// Removals per transaction, so the page's saves wait one short step at most.
constexpr std::size_t kRemovalsPerStep = 16;

// The text built by json_text is already JSON, so it is passed on as JSON text rather than encoded
// again, and an error passes through as the command's error.
bridge::CommandResult as_command_result(Result<std::string> result) {
  if (!result) return Error{std::move(result.error())};
  return bridge::JsonText{std::move(result.value())};
}

}  // namespace

HistoryKeeper::HistoryKeeper(std::shared_ptr<database::Service> databases, std::shared_ptr<bridge::EventHub> events,
                             database::ProgressSink progress, history::UpkeepSettings settings)
    : databases_(std::move(databases)), events_(std::move(events)) {
  // The connection factory holds its own copy of the service pointer, but the removal callback
  // captures this, so the upkeep must not outlive the keeper.
  upkeep_ = std::make_unique<history::HistoryUpkeep>(
      [databases = databases_] { return databases->open_loaded_connection(kAppDatabase); }, std::move(progress),
      [this](std::int64_t removed) { count_removed(removed); }, settings);
}

// Waiting for the upkeep here keeps its removal callback from reaching a destroyed keeper.
HistoryKeeper::~HistoryKeeper() { join(); }

void HistoryKeeper::loaded(std::string_view url) {
  if (url == kAppDatabase) upkeep_->start();
}

void HistoryKeeper::stop() { upkeep_->stop(); }

void HistoryKeeper::join() { upkeep_->join(); }

void HistoryKeeper::count_removed(std::int64_t removed) {
  if (removed <= 0) return;
  // The sum is taken once from the update, so with a total of 10 and 3 removed, the event says
  // removed 3 and total 13.
  const std::int64_t total = removed_ += removed;
  if (events_) events_->publish(std::string(kHistoryRemovedEvent), {{"removed", removed}, {"total", total}});
}

bridge::CommandGroup history_commands(HistoryKeeper& keeper) {
  using bridge::ArgKind;
  bridge::CommandGroup group{"history", {}};

  group.commands.push_back({"version", {{"id", ArgKind::Count}}, [&keeper](const json& args) {
                              const json& id = args.at("id");
                              // An id over INT64_MAX cannot name a stored version, and reading it
                              // as int64 below would not keep its value, so it is answered as
                              // missing.
                              if (id.is_number_unsigned() && id.get<std::uint64_t>() > INT64_MAX) {
                                return bridge::CommandResult(Error{"no such version"});
                              }
                              return as_command_result(keeper.databases().with_host_connection(
                                  kAppDatabase, [&](database::Connection& connection) -> Result<std::string> {
                                    history::HistoryStore store(connection);
                                    auto version = store.version(id.get<std::int64_t>());
                                    if (!version) return Error{version.error()};
                                    return json_text({{"title", version->title}, {"content", version->content}});
                                  }));
                            }});

  group.commands.push_back({"usage", {}, [&keeper](const json&) {
                              return as_command_result(keeper.databases().with_host_connection(
                                  kAppDatabase, [&](database::Connection& connection) -> Result<std::string> {
                                    history::HistoryStore store(connection);
                                    auto usage = store.usage();
                                    if (!usage) return Error{usage.error()};
                                    return json_text({{"history_bytes", usage->history_bytes},
                                                      {"trash_bytes", usage->trash_bytes},
                                                      {"versions", usage->versions},
                                                      {"trash_notes", usage->trash_notes},
                                                      {"removed", keeper.removed()}});
                                  }));
                            }});

  group.commands.push_back({"remove_older", {{"before", ArgKind::Text}}, [&keeper](const json& args) {
                              const auto& before = args.at("before").get_ref<const std::string&>();
                              std::int64_t removed = 0;
                              auto result = keeper.databases().with_host_connection(
                                  kAppDatabase, [&](database::Connection& connection) -> Result<std::string> {
                                    history::HistoryStore store(connection);
                                    // An error here comes from the store, while an empty value
                                    // means the text is not a date and gets its own message with
                                    // the text quoted.
                                    auto date = store.normal_date(before);
                                    if (!date) return Error{date.error()};
                                    if (!date.value()) {
                                      return Error{"before is not a date and time (such as 2026-01-31 12:00:00): " +
                                                   json_text(before)};
                                    }
                                    auto ids = store.versions_before(*date.value());
                                    if (!ids) return Error{ids.error()};
                                    const std::span<const std::int64_t> all = ids.value();
                                    // Removal goes in steps of kRemovalsPerStep: 40 ids give steps
                                    // of 16, 16 and 8, and a failing step stops the loop with the
                                    // count so far.
                                    for (std::size_t at = 0; at < all.size(); at += kRemovalsPerStep) {
                                      auto step = store.remove(all.subspan(at, std::min(kRemovalsPerStep, all.size() - at)));
                                      if (!step) {
                                        // What went before stays removed; say so.
                                        return Error{step.error() + " (" + std::to_string(removed) +
                                                     " versions were removed before)"};
                                      }
                                      removed += step.value();
                                    }
                                    return json_text({{"removed", removed}});
                                  });
                              // This is counted even when a later step failed, since the earlier
                              // steps stay removed; a date error leaves removed at zero and
                              // publishes nothing.
                              keeper.count_removed(removed);
                              return as_command_result(std::move(result));
                            }});
  return group;
}

}  // namespace lumra::app
