#include "history/retention.hpp"

#include <ctime>
#include <map>
#include <utility>

namespace lumra::history {
namespace {

// The calendar month of a moment, as months since year 0 (UTC).
std::int64_t month_of(std::int64_t seconds) {
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&moment, &parts);
  return (static_cast<std::int64_t>(parts.tm_year) + 1900) * 12 + parts.tm_mon;
}

// Floor division, so moments before 1970 fall on their own day.
std::int64_t day_of(std::int64_t seconds) {
  return seconds >= 0 ? seconds / kDaySeconds : -((-seconds + kDaySeconds - 1) / kDaySeconds);
}

}  // namespace

std::vector<std::int64_t> versions_past_retention(std::span<const DatedVersion> versions, std::int64_t now,
                                                  std::int64_t keep_all_days) {
  std::vector<std::int64_t> removed;
  if (versions.empty()) return removed;
  const std::int64_t keep_all_seconds = keep_all_days * kDaySeconds;
  // The bucket a version falls in (kind 0: kept whatever); of each day or
  // month bucket only the newest stays.
  struct Bucket {
    int kind = 0;  // 0 keep, 1 day, 2 month
    std::int64_t number = 0;
  };
  auto bucket_of = [&](const DatedVersion& version) -> Bucket {
    const std::int64_t age = now - version.replaced;
    if (age < keep_all_seconds) return {};
    if (age < kDailyUntilSeconds) return {1, day_of(version.replaced)};
    return {2, month_of(version.replaced)};
  };
  // The newest of each bucket by date, the later id on a tie; dates may
  // not run like ids (a clock set back), so the whole list is compared.
  std::map<std::pair<int, std::int64_t>, std::size_t> newest;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const Bucket bucket = bucket_of(versions[i]);
    if (bucket.kind == 0) continue;
    auto [entry, added] = newest.try_emplace({bucket.kind, bucket.number}, i);
    if (!added && versions[i].replaced >= versions[entry->second].replaced) entry->second = i;
  }
  for (std::size_t i = 0; i + 1 < versions.size(); ++i) {
    const Bucket bucket = bucket_of(versions[i]);
    if (bucket.kind != 0 && newest.at({bucket.kind, bucket.number}) != i) removed.push_back(versions[i].id);
  }
  return removed;
}

}  // namespace lumra::history
