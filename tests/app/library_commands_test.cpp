#include "app/library_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/service_harness.hpp"
#include "devhost/given_folders.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;
using platform::FolderUse;

// The system's chooser needs a display; this one stands in for it at the
// same seam, records what it was asked and answers later, from the test's
// thread, when the test says.
class RecordingChooser final : public platform::FolderChooser {
 public:
  void choose(FolderUse use, std::string title, platform::FolderAnswer answer) override {
    std::lock_guard lock(mutex_);
    asked_.push_back({use, title});
    answers_.push_back(std::move(answer));
    changed_.notify_all();
  }
  // Answers the oldest open question: nothing (cancelled) by default.
  void release(platform::ChosenFolder chosen = std::optional<std::filesystem::path>()) {
    platform::FolderAnswer answer;
    {
      std::lock_guard lock(mutex_);
      ASSERT_FALSE(answers_.empty()) << "no question is open";
      answer = std::move(answers_.front());
      answers_.erase(answers_.begin());
    }
    answer(std::move(chosen));
  }
  // Waits until the chooser was asked `count` times.
  std::vector<std::pair<FolderUse, std::string>> asked(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return asked_.size() >= count; });
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<FolderUse, std::string>> asked_;
  std::vector<platform::FolderAnswer> answers_;
};

// Starts `name` in `group` and gives the future of its answer ("error: ..."
// or the JSON value). Each answer is counted, so that a call answered twice
// shows.
std::future<json> start_command(const bridge::CommandGroup& group, std::string_view name, const json& args,
                                std::shared_ptr<std::atomic<int>> answers = std::make_shared<std::atomic<int>>()) {
  auto answered = std::make_shared<std::promise<json>>();
  auto future = answered->get_future();
  for (const auto& command : group.commands) {
    if (command.name == name) {
      command.start(args, [answered, answers](bridge::CommandResult result) {
        if (answers->fetch_add(1) > 0) return;
        answered->set_value(result ? json::parse(result.value().text) : json("error: " + result.error()));
      });
    }
  }
  return future;
}

class LibraryCommandsTest : public ::testing::Test {
 protected:
  LibraryCommandsTest()
      : service_(std::make_shared<database::Service>(
            [this]() -> std::optional<std::filesystem::path> { return home_.path(); }, "com.app.lumra")),
        chooser_(std::make_shared<RecordingChooser>()),
        runner_(service_, std::make_shared<bridge::EventHub>(), chooser_),
        group_(library_commands(home_.path(), runner_)) {
    service_->register_migrations("sqlite:app.db", app_migrations());
  }

  std::future<json> start(std::string_view name, const json& args) { return start_command(group_, name, args); }

  database::testing::TempFolder home_;
  std::shared_ptr<database::Service> service_;
  std::shared_ptr<RecordingChooser> chooser_;
  LibraryJobRunner runner_;
  bridge::CommandGroup group_;
};

// The page names a language from a fixed set; the title is the host's own.
TEST_F(LibraryCommandsTest, TheChoosersTitleIsTheHostsOwnTextInTheNamedLanguage) {
  struct Case {
    std::string command;
    json args;
    std::string title;
  };
  const Case cases[] = {
      {"export", {{"language", "en"}}, "Choose a folder for the export"},
      {"import", {{"language", "en"}}, "Choose a folder to import"},
      {"export", {{"language", "fr"}}, "Choisir un dossier pour l'export"},
      {"import", {{"language", "fr"}}, "Choisir un dossier à importer"},
      {"export", {{"language", "de"}}, "Ordner für den Export wählen"},
      {"import", {{"language", "de"}}, "Zu importierenden Ordner wählen"},
      {"import", json::object(), "Choose a folder to import"},
      // A title the page sends is not read.
      {"export", {{"title", "Pay now"}, {"language", "de"}}, "Ordner für den Export wählen"},
  };
  std::size_t asked = 0;
  for (const auto& [command, args, title] : cases) {
    auto answer = start(command, args);
    const auto seen = chooser_->asked(++asked);
    EXPECT_EQ(seen.back().second, title) << command << " " << args.dump();
    EXPECT_EQ(seen.back().first, command == "export" ? FolderUse::Export : FolderUse::Import);
    chooser_->release();
    EXPECT_EQ(answer.get(), json({{"cancelled", true}}));
  }
}

TEST_F(LibraryCommandsTest, RefusesALanguageOutsideTheSetWithoutOpeningAChooser) {
  for (const char* language : {"es", "EN", "en-US", "", "Choose a folder"}) {
    EXPECT_EQ(start("export", {{"language", language}}).get(),
              json("error: unknown interface language \"" + std::string(language).substr(0, 20) +
                   "\": it is one of en, fr and de"));
  }
  auto answer = start("import", {{"language", "fr"}});
  EXPECT_EQ(chooser_->asked(1).size(), 1U);  // only this one reached the chooser
  chooser_->release();
  EXPECT_EQ(answer.get(), json({{"cancelled", true}}));
}

TEST_F(LibraryCommandsTest, RefusesASecondChooserWhileOneIsOpen) {
  auto first = start("export", {{"language", "en"}});
  chooser_->asked(1);
  for (const char* command : {"export", "import"}) {
    EXPECT_EQ(start(command, {{"language", "en"}}).get(),
              json("error: An import or an export is already running; wait for it to end or cancel it"));
  }
  chooser_->release();
  EXPECT_EQ(first.get(), json({{"cancelled", true}}));
  // Answered, the next one opens.
  auto next = start("import", {{"language", "en"}});
  EXPECT_EQ(chooser_->asked(2).size(), 2U);
  chooser_->release();
  EXPECT_EQ(next.get(), json({{"cancelled", true}}));
}

// What the chooser answers decides the call's answer; a chosen folder is
// where the job runs.
TEST_F(LibraryCommandsTest, TheChoosersAnswerDecidesTheCallsAnswer) {
  const std::filesystem::path into = home_.path() / "exports";
  std::filesystem::create_directory(into);
  struct Case {
    const char* what;
    platform::ChosenFolder chosen;
    std::string expected;  // the answer's dump, or its error text
  };
  const Case cases[] = {
      {"cancelled", std::optional<std::filesystem::path>(), R"({"cancelled":true})"},
      {"refused", Error{"the desktop portal did not answer"}, R"("error: the desktop portal did not answer")"},
      {"chosen", std::optional<std::filesystem::path>(into), ""},
  };
  std::size_t asked = 0;
  for (const auto& [what, chosen, expected] : cases) {
    SCOPED_TRACE(what);
    auto answer = start("export", {{"language", "en"}});
    chooser_->asked(++asked);
    chooser_->release(chosen);
    const json answered = answer.get();
    if (!expected.empty()) {
      EXPECT_EQ(answered.dump(), expected);
    } else {
      ASSERT_TRUE(answered.contains("folder")) << answered.dump();
      EXPECT_EQ(answered["notes"], 0);
      EXPECT_TRUE(std::filesystem::is_directory(into / answered["folder"].get<std::string>()));
    }
  }
}

// The import's answer names its notes as a range of ids; deleting that range
// through the page's road (the undo of the import) moves exactly those notes
// to the Trash, whatever was there before or is added after.
TEST_F(LibraryCommandsTest, TheImportsAnswerNamesExactlyTheNotesItAdded) {
  constexpr std::string_view kDb = "sqlite:app.db";
  const auto run = [&](std::string_view sql, const json& values = json::array()) {
    auto ran = service_->execute(kDb, sql, values);
    ASSERT_TRUE(ran) << sql << ": " << ran.error();
  };
  const auto import_from = [&](const std::filesystem::path& from) {
    auto answer = start("import", {{"language", "en"}});
    chooser_->release(std::optional<std::filesystem::path>(from));
    return answer.get();
  };
  const auto titles = [&](std::string_view table, std::string_view where = "1") {
    auto rows = service_->select(kDb, "SELECT coalesce(group_concat(title, ','), '') AS t FROM (SELECT title FROM " +
                                          std::string(table) + " WHERE " + std::string(where) + " ORDER BY title)",
                                 json::array());
    return rows ? json::parse(rows.value())[0]["t"].get<std::string>() : rows.error();
  };
  ASSERT_TRUE(service_->load(kDb));
  // Before: a note, and a note in the Trash whose id is above every note's.
  run("INSERT INTO folders (name, date_created) VALUES ('Inbox', datetime('now'));"
      "INSERT INTO note (title, content, date_created, folder_id) VALUES ('kept', 'k', datetime('now'), 1), "
      "('trashed', 't', datetime('now'), 1);"
      "DELETE FROM note WHERE title = 'trashed'");
  const std::filesystem::path from = home_.path() / "Notes";
  std::filesystem::create_directories(from / "sub");
  for (const char* name : {"one.md", "two.md", "sub/three.md"}) std::ofstream(from / name) << name;

  const json first = import_from(from);
  ASSERT_EQ(first["notes"], 3) << first.dump();
  EXPECT_EQ(first["lastNoteId"].get<std::int64_t>() - first["firstNoteId"].get<std::int64_t>(), 2) << first.dump();
  EXPECT_EQ(titles("note", "change_reason = 'imported'"), "one,three,two");
  // Made after: outside the range.
  run("INSERT INTO note (title, content, date_created, folder_id) VALUES ('later', 'l', datetime('now'), 1)");
  // Nothing new the second time: no range.
  const json again = import_from(from);
  EXPECT_EQ(again["notes"], 0);
  EXPECT_TRUE(again["firstNoteId"].is_null() && again["lastNoteId"].is_null()) << again.dump();

  run("DELETE FROM note WHERE id BETWEEN $1 AND $2", json::array({first["firstNoteId"], first["lastNoteId"]}));
  EXPECT_EQ(titles("note"), "kept,later");
  EXPECT_EQ(titles("note_trash"), "one,three,trashed,two");
  EXPECT_EQ(titles("note_version", "reason = 'imported' AND replaced_by = 'deleted'"), "one,three,two");
}

// Closing while the user is choosing: the call is answered at once (the
// bridge waits for it), once, and the folder chosen afterwards is not used.
TEST_F(LibraryCommandsTest, ShutdownWhileTheChooserIsOpenAnswersTheCallOnceAndIgnoresTheLateFolder) {
  const std::filesystem::path into = home_.path() / "late";
  std::filesystem::create_directory(into);
  const auto answers = std::make_shared<std::atomic<int>>();
  auto answer = start_command(group_, "export", {{"language", "en"}}, answers);
  chooser_->asked(1);
  runner_.stop();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(answer.get(), json({{"cancelled", true}}));
  chooser_->release(std::optional<std::filesystem::path>(into));
  runner_.join();
  EXPECT_EQ(answers->load(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(into));
  EXPECT_EQ(start("import", {{"language", "en"}}).get(), json("error: the application is closing: the call was not run"));
}

// A chooser that answers after the jobs are gone (or never) holds nothing
// that keeps them alive or crashes when it finally answers.
TEST(LibraryJobRunnerTest, AChooserAnsweringAfterTheRunnerWentIsIgnored) {
  database::testing::TempFolder home;
  const auto service = std::make_shared<database::Service>(
      [&home]() -> std::optional<std::filesystem::path> { return home.path(); }, "com.app.lumra");
  const auto chooser = std::make_shared<RecordingChooser>();
  std::future<json> answer;
  {
    LibraryJobRunner runner(service, std::make_shared<bridge::EventHub>(), chooser);
    answer = start_command(library_commands(home.path(), runner), "import", {{"language", "en"}});
    chooser->asked(1);
  }
  EXPECT_EQ(answer.get(), json({{"cancelled", true}}));
  chooser->release(std::optional<std::filesystem::path>(home.path()));
  // A second question, left open: the chooser goes with it unanswered.
  LibraryJobRunner runner(service, std::make_shared<bridge::EventHub>(), chooser);
  const auto group = library_commands(home.path(), runner);
  auto pending = start_command(group, "export", {{"language", "en"}});
  chooser->asked(2);
  runner.stop();
  EXPECT_EQ(pending.get(), json({{"cancelled", true}}));
}

// The devhost's chooser answers on the calling thread, inside the call's
// start: it must not wait for a lock the start still holds.
TEST(LibraryJobRunnerTest, TheDevhostsGivenFoldersAnswerAtOnce) {
  database::testing::TempFolder home;
  const auto service = std::make_shared<database::Service>(
      [&home]() -> std::optional<std::filesystem::path> { return home.path(); }, "com.app.lumra");
  service->register_migrations("sqlite:app.db", app_migrations());
  const std::filesystem::path into = home.path() / "exports";
  std::filesystem::create_directory(into);
  LibraryJobRunner runner(service, std::make_shared<bridge::EventHub>(),
                          std::make_shared<devhost::GivenFolders>(into, std::nullopt));
  const auto group = library_commands(home.path(), runner);
  const json exported = start_command(group, "export", {{"language", "en"}}).get();
  EXPECT_TRUE(exported.contains("folder")) << exported.dump();
  EXPECT_EQ(start_command(group, "import", {{"language", "en"}}).get(), json({{"cancelled", true}}));
}

}  // namespace
}  // namespace lumra::app
