/*
 * Checks versions_past_retention, which takes versions as an id and a replacement time, a now and
 * a keep-all window in days, and returns the ids to remove. The table covers the window, the day
 * and month buckets, the newest of each bucket by date, and keeping a note's newest in every case.
 * The second test builds two years of hourly versions and bounds how many survive.
 */
#include "history/retention.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumra::history {
namespace {

// Moments as days and hours before a fixed "now" (2026-06-15 12:00 UTC).
constexpr std::int64_t kNow = 1'781'524'800;
constexpr std::int64_t kHour = 60 * 60;
// Days may be fractional: ago(0.5) is half of kDaySeconds before kNow, truncated to whole seconds.
std::int64_t ago(double days) { return kNow - static_cast<std::int64_t>(days * static_cast<double>(kDaySeconds)); }

TEST(Retention, KeepsAllRecentThenOneADayThenOneAMonthAndAlwaysTheNewest) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> replaced;  // oldest first; ids are 1, 2, ...
    std::int64_t keep_all_days;
    std::vector<std::int64_t> removed;
  };
  const Case cases[] = {
      {"nothing", {}, 30, {}},
      {"all within the last 30 days", {ago(29.9), ago(10), ago(0.1), kNow}, 30, {}},
      {"three the same day, 40 days ago: the newest of the day stays",
       {ago(40) - 3 * kHour, ago(40) - 2 * kHour, ago(40) - kHour, ago(1)}, 30, {1, 2}},
      {"two days, 40 and 41 days ago: one each", {ago(41), ago(40), ago(1)}, 30, {}},
      {"the same month, two years ago: one stays", {ago(730) - 2 * kDaySeconds, ago(730), ago(1)}, 30, {1}},
      {"two months, two years ago: one each", {ago(760), ago(730), ago(1)}, 30, {}},
      {"the note's newest is kept though its day has an older one",
       {ago(50) - kHour, ago(50)}, 30, {1}},
      {"the note's newest is kept even when it is alone and old", {ago(900)}, 30, {}},
      {"a newer id with an older date (a clock set back) is not the newest of its day",
       {ago(40), ago(40) - kHour, ago(1)}, 30, {2}},
      {"no keep-all window: one a day from today", {kNow - 2 * kHour, kNow - kHour, kNow}, 0, {1, 2}},
      {"a wider keep-all window keeps them", {ago(40) - kHour, ago(40), ago(1)}, 60, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DatedVersion> versions;
    // Ids go 1, 2, ... in the order the times are listed, so an expected removal names a position
    // in replaced.
    for (std::size_t i = 0; i < c.replaced.size(); ++i) versions.push_back({static_cast<std::int64_t>(i + 1), c.replaced[i]});
    // Compared as a whole vector, so the removed ids must come back in ascending order, as
    // written.
    EXPECT_EQ(versions_past_retention(versions, kNow, c.keep_all_days), c.removed);
  }
}

TEST(Retention, AYearOfHourlyEditsThinsToDaysThenMonths) {
  std::vector<DatedVersion> versions;
  // Hours run from 2 * 365 * 24 down to 0, so ids rise with time and the last version, at kNow, is
  // the newest: 17521 versions.
  for (std::int64_t hour = 2 * 365 * 24; hour >= 0; --hour) {
    versions.push_back({static_cast<std::int64_t>(versions.size() + 1), kNow - hour * kHour});
  }
  const auto removed = versions_past_retention(versions, kNow, 30);
  const std::size_t kept = versions.size() - removed.size();
  // 30 days of every hour, about 335 days, and about 12 months (the day and
  // month cut through one bucket each).
  EXPECT_GE(kept, 30u * 24 + 334 + 12);
  // The upper bound allows one more for the bucket that the window's edge cuts, and spare days and
  // months for the same reason.
  EXPECT_LE(kept, 30u * 24 + 1 + 336 + 14);
}

}  // namespace
}  // namespace lumra::history
