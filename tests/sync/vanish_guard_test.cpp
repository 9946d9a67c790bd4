/*
 * Checks judge_vanished against a table of rows, each giving a known note count, a vanished count
 * and a new look at the root, and the verdict it must produce.
 */
#include "sync/vanish_guard.hpp"

#include <gtest/gtest.h>

namespace lumra::sync {
namespace {

TEST(JudgeVanished, PausesOnManyDeletionsAndOnALostFolder) {
  const RootLook root{true, 2049, 100};
  // A default RootLook (first field false) counts as a gone root even when nothing is reported
  // vanished.
  const RootLook gone{};
  const RootLook unmounted{true, 2050, 100};  // the empty mount point's own device
  // Same device as root but a different last field, so the folder counts as replaced and a single
  // vanished note still pauses.
  const RootLook replaced{true, 2049, 101};
  const struct {
    const char* what;
    std::size_t known, vanished;
    RootLook now;
    VanishVerdict verdict;
  } cases[] = {
      {"nothing vanished", 1000, 0, root, VanishVerdict::delete_them},
      {"one note of a few", 3, 1, root, VanishVerdict::delete_them},
      {"the only note", 1, 1, root, VanishVerdict::delete_them},
      {"ten percent exactly", 50, 5, root, VanishVerdict::delete_them},
      {"over ten percent", 50, 6, root, VanishVerdict::ask_many},
      {"fifty of a large folder", 1000, 50, root, VanishVerdict::delete_them},
      {"fifty-one of a large folder", 1000, 51, root, VanishVerdict::ask_many},
      {"two of twenty", 20, 2, root, VanishVerdict::delete_them},
      {"three of twenty", 20, 3, root, VanishVerdict::ask_many},
      {"two of ten", 10, 2, root, VanishVerdict::ask_many},
      {"every note", 40, 40, root, VanishVerdict::ask_many},
      {"root gone", 40, 40, gone, VanishVerdict::pause_root_gone},
      {"root gone, nothing counted", 40, 0, gone, VanishVerdict::pause_root_gone},
      {"disk unmounted", 40, 40, unmounted, VanishVerdict::pause_root_gone},
      {"folder replaced", 40, 1, replaced, VanishVerdict::pause_root_gone},
  };
  for (const auto& c : cases) {
    // Labels any failed expectation with the row's description.
    SCOPED_TRACE(c.what);
    // Every row compares against root as the earlier look.
    EXPECT_EQ(judge_vanished(c.known, c.vanished, root, c.now), c.verdict);
  }
}

}  // namespace
}  // namespace lumra::sync
