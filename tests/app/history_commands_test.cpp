/*
 * Drives the history commands (version, usage, remove_older) on a real app.db in a temporary home
 * while a HistoryKeeper does its background upkeep. Each test loads the database through the
 * Service, whose load hook hands the URL to the keeper. It then writes rows on a separate raw
 * connection, reads back through the commands, and polls with a deadline until the upkeep has
 * caught up. Calls pass the bridge's own argument check, so refusals carry the bridge's error
 * text.
 */
#include "app/history_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/app_migrations.hpp"
#include "bridge/arguments.hpp"
#include "database/service_harness.hpp"
#include "history/history_fixture.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

class HistoryCommands : public ::testing::Test {
 protected:
  // Migrations must be registered before any load, and the load hook is what hands each loaded URL
  // to the keeper.
  void SetUp() override {
    databases->register_migrations("sqlite:app.db", app_migrations());
    databases->when_loaded([this](std::string_view url) { keeper.loaded(url); });
  }
  // Waits for the keeper so no background step still touches app.db when the fixture's members are
  // destroyed.
  void TearDown() override { keeper.join(); }

  // The answer as JSON, or "error: ..." as a JSON string; the arguments are
  // checked against the command's list first, as the bridge does.
  json call(std::string_view name, const json& args) {
    // An unknown name falls through to "missing command", which no expected answer equals, so a
    // misspelt name fails the test.
    for (const auto& command : group.commands) {
      if (command.name != name) continue;
      // Only the check's outcome is used; run still gets the raw JSON arguments.
      if (auto read = bridge::read_args(command, args); !read) return "error: " + read.error();
      const bridge::CommandResult result = command.run(args);
      if (!result) return "error: " + result.error();
      return json::parse(result.value().text);
    }
    return "missing command";
  }
  // The Service puts each database under the home folder, in a folder named by the identifier it
  // was given.
  std::filesystem::path file() const { return home.path() / "com.app.lumra" / "app.db"; }
  std::vector<std::int64_t> run(const std::string& sql, const std::vector<history::testing::Value>& values = {}) {
    // A fresh raw connection for each call, closed when it goes out of scope, so the test writes
    // beside the Service's connection like an outside writer.
    database::testing::RawDatabase page(file());
    return history::testing::run_on(page.get(), sql, values);
  }

  database::testing::TempFolder home;
  std::shared_ptr<database::Service> databases = std::make_shared<database::Service>(
      [this]() -> std::optional<std::filesystem::path> { return home.path(); }, "com.app.lumra");
  std::shared_ptr<bridge::EventHub> events = std::make_shared<bridge::EventHub>();
  // Members are built in declaration order, so home, databases and events exist before the keeper
  // takes them. No pause and a 20 ms look_every keep the upkeep inside the tests' waits.
  HistoryKeeper keeper{databases, events, nullptr,
                       {.versions_per_step = 4,
                        .pause = std::chrono::milliseconds(0),
                        .look_every = std::chrono::milliseconds(20)}};
  bridge::CommandGroup group = history_commands(keeper);
};

TEST_F(HistoryCommands, RefuseBadArgumentsAndUnknownVersions) {
  // Before the load, every command refuses with the not-loaded error.
  EXPECT_EQ(call("usage", json::object()), json("error: database sqlite:app.db not loaded"));
  ASSERT_EQ(json::parse(databases->load("sqlite:app.db").value()), json("sqlite:app.db"));
  struct Case {
    const char* name;
    json args;
    json answer;
  };
  // The type errors come from read_args before the command runs. The largest unsigned id passes
  // that check and simply finds no row, and a bare date is accepted as a cutoff.
  const Case cases[] = {
      {"version", json::object(), "error: invalid args `id` for command `version`: command version missing required key id"},
      {"version", {{"id", "7"}}, "error: invalid args `id` for command `version`: invalid type: string \"7\", expected a whole number from 0 up"},
      {"version", {{"id", -1}}, "error: invalid args `id` for command `version`: invalid type: integer `-1`, expected a whole number from 0 up"},
      {"version", {{"id", 1}}, "error: no such version"},
      {"version", {{"id", 18446744073709551615u}}, "error: no such version"},
      {"remove_older", {{"before", 3}}, "error: invalid args `before` for command `remove_older`: invalid type: integer `3`, expected a string"},
      {"remove_older", {{"before", "last week"}},
       "error: before is not a date and time (such as 2026-01-31 12:00:00): \"last week\""},
      {"remove_older", {{"before", "2026-01-01"}}, {{"removed", 0}}},
      {"usage", json::object(), {{"history_bytes", 0}, {"trash_bytes", 0}, {"versions", 0}, {"trash_notes", 0}, {"removed", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    EXPECT_EQ(call(c.name, c.args), c.answer);
  }
}

// Loading app.db starts the background packing; what the commands read does
// not change with it, and remove_older's removals are counted.
TEST_F(HistoryCommands, TheUpkeepPacksBehindTheCommandsWithoutChangingThem) {
  ASSERT_EQ(json::parse(databases->load("sqlite:app.db").value()), json("sqlite:app.db"));
  run("INSERT INTO folders (name, date_created) VALUES ('notes', datetime('now'))");
  run("INSERT INTO note (title, content, date_created, folder_id) VALUES ('T', 'first', datetime('now'), 1)");
  std::vector<json> read;
  for (int i = 0; i < 6; ++i) {
    run("UPDATE note SET content = ?1 WHERE id = 1", {std::string("text number ") + std::to_string(i)});
    // Version id i+1 holds the text the note had before update i, so read[0] is the first text.
    read.push_back(call("version", {{"id", i + 1}}));
  }
  EXPECT_EQ(read[0], json({{"title", "T"}, {"content", "first"}}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Packed versions have a NULL content column; the loop waits until five of the six are packed,
  // or until the deadline.
  while (run("SELECT count(*) FROM note_version WHERE content IS NULL")[0] < 5 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(run("SELECT count(*) FROM note_version WHERE content IS NULL")[0], 5);
  // Packing must not change what version answers for any id.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(call("version", {{"id", i + 1}}), read[static_cast<std::size_t>(i)]);

  // Ages versions 1-3 past the cutoff while 4-6 keep today's date.
  run("UPDATE note_version SET date_replaced = '2025-01-01 00:00:00' WHERE id <= 3");
  EXPECT_EQ(call("remove_older", {{"before", "2025-06-01"}}), json({{"removed", 3}}));
  const json usage = call("usage", json::object());
  EXPECT_EQ(usage["versions"], 3);
  EXPECT_EQ(usage["removed"], 3);
  // The three remaining versions still read exactly as before the removal.
  for (int i = 3; i < 6; ++i) EXPECT_EQ(call("version", {{"id", i + 1}}), read[static_cast<std::size_t>(i)]);
}

// A folder's notes moved to the Trash leave the search index in the
// background, over more than one step, and the index stays exact.
TEST_F(HistoryCommands, TheUpkeepTakesTrashedNotesOutOfTheSearchIndex) {
  ASSERT_EQ(json::parse(databases->load("sqlite:app.db").value()), json("sqlite:app.db"));
  run("INSERT INTO folders (name, date_created) VALUES ('notes', datetime('now'))");
  run("INSERT INTO folders (name, date_created) VALUES ('kept', datetime('now'))");
  for (int i = 0; i < 70; ++i) {
    // The folder id is 1 + i % 7 / 6, which is 2 only when i % 7 is 6 (i = 6, 13, ...): 10 notes
    // go to 'kept' and 60 to 'notes'.
    run("INSERT INTO note (title, content, date_created, folder_id) VALUES (?1, ?2, datetime('now'), ?3)",
        {std::string("note ") + std::to_string(i), std::string("words of note ") + std::to_string(i), std::int64_t{1 + i % 7 / 6}});
  }
  // Deleting the folder sends its 60 notes to the Trash, which lists them in note_search_stale
  // until the upkeep takes them out.
  run("DELETE FROM folders WHERE name = 'notes'");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (run("SELECT count(*) FROM note_search_stale")[0] > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(run("SELECT count(*) FROM note_search_stale")[0], 0);
  database::testing::RawDatabase page(file());
  sqlite3_busy_timeout(page.get(), 5000);  // the upkeep may be giving pages back
  // The FTS5 integrity-check command fails if the index differs from the note text it covers.
  EXPECT_TRUE(page.exec("INSERT INTO note_search (note_search, rank) VALUES ('integrity-check', 1)")) << sqlite3_errmsg(page.get());
  // Only the 10 notes in 'kept' are left to match.
  EXPECT_EQ(run("SELECT count(*) FROM note_search WHERE note_search MATCH '\"words\"'")[0], 10);
}

// Each load of app.db runs the retention first: old versions are thinned to
// one a day, Trash entries past their time go with their versions, and the
// removals are counted and published.
TEST_F(HistoryCommands, ALoadThinsOldVersionsAndEmptiesTheOldTrash) {
  ASSERT_EQ(json::parse(databases->load("sqlite:app.db").value()), json("sqlite:app.db"));
  run("INSERT INTO folders (name, date_created) VALUES ('notes', datetime('now'))");
  run("INSERT INTO note (title, content, date_created, folder_id) VALUES ('kept', 'v0', datetime('now'), 1)");
  run("INSERT INTO note (title, content, date_created, folder_id) VALUES ('trashed', 'gone', datetime('now'), 1)");
  for (int i = 1; i <= 4; ++i) run("UPDATE note SET content = ?1 WHERE id = 1", {std::string("v") + std::to_string(i)});
  // Versions 1-4 hold note 1's texts v0-v3, and deleting note 2 leaves version 5 and a Trash
  // entry.
  run("DELETE FROM note WHERE id = 2");
  // Versions 1-3 of the kept note were replaced the same day 60 days ago,
  // version 4 today; the Trash entry is 45 days old.
  run("UPDATE note_version SET date_replaced = datetime('now', '-60 days', '+' || id || ' minutes') WHERE id <= 3");
  run("UPDATE note_trash SET date_deleted = datetime('now', '-45 days')");
  // Forty days, so the 45-day-old entry is past its time.
  run("INSERT INTO history_setting (name, value) VALUES ('trash_days', 40)");
  // The returned position lets next read only the events published after it, which come from the
  // second load.
  const auto first = events->publish("test-mark", json::object());
  ASSERT_EQ(json::parse(databases->load("sqlite:app.db").value()), json("sqlite:app.db"));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Retention runs after the load answers, so the count is polled. The 3 removed are versions 1
  // and 2, thinned out in favour of 3, and version 5, which goes with its Trash entry.
  while (call("usage", json::object())["removed"] != 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const json usage = call("usage", json::object());
  EXPECT_EQ(usage["removed"], 3);
  EXPECT_EQ(usage["trash_notes"], 0);
  EXPECT_EQ(usage["versions"], 2);
  EXPECT_EQ(call("version", {{"id", 3}}), json({{"title", "kept"}, {"content", "v2"}}));
  EXPECT_EQ(call("version", {{"id", 1}}), json("error: no such version"));
  std::promise<json> polled;
  // next answers through a callback; the promise carries that answer to this thread.
  events->next(first, [&](bridge::CommandResult result) { polled.set_value(json::parse(result.value().text)); });
  const json published = polled.get_future().get();
  std::int64_t counted = 0;
  // Removals may be published over several events, so their counts are summed.
  for (const auto& event : published["events"]) {
    if (event["kind"] == kHistoryRemovedEvent) counted += event["data"]["removed"].get<std::int64_t>();
  }
  EXPECT_EQ(counted, 3);
}

}  // namespace
}  // namespace lumra::app
