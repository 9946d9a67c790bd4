#include "app/library_commands.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "database/service_harness.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;
using platform::FolderUse;

// The system's chooser needs a display; this one stands in for it at the
// same seam, records what it was asked and answers when the test says.
class RecordingChooser {
 public:
  platform::FolderChooser chooser() {
    return [this](FolderUse use, const std::string& title) -> Result<std::optional<std::filesystem::path>> {
      std::unique_lock lock(mutex_);
      asked_.push_back({use, title});
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_ > 0; });
      --released_;
      return std::optional<std::filesystem::path>();  // cancelled
    };
  }
  void release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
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
  int released_ = 0;
};

class LibraryCommandsTest : public ::testing::Test {
 protected:
  LibraryCommandsTest()
      : service_(std::make_shared<database::Service>(
            [this]() -> std::optional<std::filesystem::path> { return home_.path(); }, "com.app.lumra")),
        runner_(service_, std::make_shared<bridge::EventHub>(), chooser_.chooser()),
        group_(library_commands(home_.path(), runner_)) {}

  // Starts `name` and gives the future of its answer ("error: ..." or the
  // JSON value).
  std::future<json> start(std::string_view name, const json& args) {
    auto answered = std::make_shared<std::promise<json>>();
    auto future = answered->get_future();
    for (const auto& command : group_.commands) {
      if (command.name == name) {
        command.start(args, [answered](bridge::CommandResult result) {
          answered->set_value(result ? json::parse(result.value().text) : json("error: " + result.error()));
        });
      }
    }
    return future;
  }

  database::testing::TempFolder home_;
  std::shared_ptr<database::Service> service_;
  RecordingChooser chooser_;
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
    const auto seen = chooser_.asked(++asked);
    EXPECT_EQ(seen.back().second, title) << command << " " << args.dump();
    EXPECT_EQ(seen.back().first, command == "export" ? FolderUse::Export : FolderUse::Import);
    chooser_.release();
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
  EXPECT_EQ(chooser_.asked(1).size(), 1U);  // only this one reached the chooser
  chooser_.release();
  EXPECT_EQ(answer.get(), json({{"cancelled", true}}));
}

TEST_F(LibraryCommandsTest, RefusesASecondChooserWhileOneIsOpen) {
  auto first = start("export", {{"language", "en"}});
  chooser_.asked(1);
  for (const char* command : {"export", "import"}) {
    EXPECT_EQ(start(command, {{"language", "en"}}).get(),
              json("error: An import or an export is already running; wait for it to end or cancel it"));
  }
  chooser_.release();
  EXPECT_EQ(first.get(), json({{"cancelled", true}}));
  // Answered, the next one opens.
  auto next = start("import", {{"language", "en"}});
  EXPECT_EQ(chooser_.asked(2).size(), 2U);
  chooser_.release();
  EXPECT_EQ(next.get(), json({{"cancelled", true}}));
}

}  // namespace
}  // namespace lumra::app
