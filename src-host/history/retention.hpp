#pragma once
// Which versions of one note the retention keeps: every version of the last
// `keep_all_days` days, then the newest of each day until it is a year old,
// then the newest of each month (UTC days and months of the moment it was
// replaced). A note's newest version is always kept. Pure; thread-safe.

#include <cstdint>
#include <span>
#include <vector>

namespace lumra::history {

inline constexpr std::int64_t kDaySeconds = 24 * 60 * 60;
inline constexpr std::int64_t kDailyUntilSeconds = 365 * kDaySeconds;

struct DatedVersion {
  std::int64_t id = 0;
  std::int64_t replaced = 0;  // seconds since the Unix epoch
};

// `versions`: one note's, oldest first (by id). The ids to remove, oldest
// first.
std::vector<std::int64_t> versions_past_retention(std::span<const DatedVersion> versions, std::int64_t now,
                                                  std::int64_t keep_all_days);

}  // namespace lumra::history
