/*
 * Checks StableFiles, which reports a file as taken only once looks at it have stayed the same for
 * the settle time. It does this by replaying scripted stories of looks and vanishings against a
 * fixed clock origin. Each story gets a fresh StableFiles, so waiting state cannot leak between
 * stories, and a second test covers the waiting list and the next wake-up time.
 */
#include "sync/stable_files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumra::sync {
namespace {

using std::chrono::milliseconds;

// One step of a story: at `at` ms, stat saw `look` (none: the file vanished),
// and the file should (or should not) be taken then.
struct Step {
  int at;
  std::optional<FileLook> look;
  bool taken;
};

TEST(StableFiles, TakesAFileOnceItHasSettled) {
  // Any difference from the last look restarts the wait: in "still growing", grown is first seen
  // at 900 ms, refused at 1800 ms and taken at 1900 ms, a second after 900.
  const FileLook small{10, 1'000, 7};
  const FileLook grown{20, 2'000, 7};
  const FileLook touched{10, 3'000, 7};
  const FileLook swapped{10, 1'000, 8};  // another file renamed over it, same size and time
  const struct {
    const char* what;
    std::vector<Step> steps;
  } stories[] = {
      {"unchanged for a second", {{0, small, false}, {500, small, false}, {1000, small, true}}},
      {"looked at only once more, late", {{0, small, false}, {5000, small, true}}},
      {"taken once only", {{0, small, false}, {1000, small, true}, {2000, small, false}, {9000, small, false}}},
      {"still growing", {{0, small, false}, {900, grown, false}, {1800, grown, false}, {1900, grown, true}}},
      {"growing on every look", {{0, small, false}, {1000, grown, false}, {2000, small, false}, {3000, grown, false}}},
      {"time changed, size not", {{0, small, false}, {1000, touched, false}, {2000, touched, true}}},
      {"swapped by a rename", {{0, small, false}, {1000, swapped, false}, {2000, swapped, true}}},
      {"changed after being taken",
       {{0, small, false}, {1000, small, true}, {1500, grown, false}, {2500, grown, true}}},
      {"vanished while settling",
       {{0, small, false}, {500, std::nullopt, false}, {1000, small, false}, {2000, small, true}}},
  };
  for (const auto& story : stories) {
    SCOPED_TRACE(story.what);
    StableFiles files;
    const StableFiles::Clock::time_point start{};
    for (const Step& step : story.steps) {
      SCOPED_TRACE(step.at);
      // A missing look means the file vanished, which forgets it, so in "vanished while settling"
      // the look at 1000 ms starts a new wait instead of taking the file.
      if (!step.look) {
        files.vanished("a.md");
        continue;
      }
      EXPECT_EQ(files.look("a.md", *step.look, start + milliseconds(step.at)), step.taken);
    }
  }
}

TEST(StableFiles, SaysWhichFilesWaitAndUntilWhen) {
  StableFiles files;
  const StableFiles::Clock::time_point start{};
  // max() marks that no file is waiting.
  EXPECT_EQ(files.next_look(), StableFiles::Clock::time_point::max());
  files.look("b.md", {1, 1, 1}, start);
  files.look("a.md", {1, 1, 2}, start + milliseconds(300));
  // Names come out sorted, not in the order they were first seen.
  EXPECT_EQ(files.waiting(), (std::vector<std::string>{"a.md", "b.md"}));
  // The earliest deadline wins: b.md was seen 300 ms before a.md.
  EXPECT_EQ(files.next_look(), start + kSettleTime);
  EXPECT_TRUE(files.look("b.md", {1, 1, 1}, start + kSettleTime));
  EXPECT_EQ(files.waiting(), (std::vector<std::string>{"a.md"}));
  EXPECT_EQ(files.next_look(), start + milliseconds(300) + kSettleTime);
  files.vanished("a.md");
  EXPECT_TRUE(files.waiting().empty());
}

}  // namespace
}  // namespace lumra::sync
