#pragma once
// When a file changed in the sync folder is settled enough to read: an
// engine or editor may still be writing it. Fed what the watcher and stat
// saw (size, modification time, inode) and the time of each look; a file is
// taken once two looks at least kSettleTime apart saw it the same, so a file
// still growing, or swapped for another by a rename, waits; a file that
// vanishes is dropped. Pure (the caller owns the clock and the stat calls);
// not thread-safe, one owner.

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumra::sync {

inline constexpr std::chrono::milliseconds kSettleTime{1000};

struct FileLook {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileLook&) const = default;
};

class StableFiles {
 public:
  using Clock = std::chrono::steady_clock;

  // What stat saw at `now`. True when the file is taken: unchanged since a
  // look at least kSettleTime ago. A taken file is not taken again until it
  // changes.
  bool look(const std::string& path, const FileLook& seen, Clock::time_point now);
  // The file is gone (or is no longer a file).
  void vanished(const std::string& path);

  // Files waiting to settle, which the caller looks at again no sooner than
  // next_look().
  std::vector<std::string> waiting() const;
  // When a waiting file can first be taken; Clock::time_point::max() when
  // none waits.
  Clock::time_point next_look() const;

 private:
  struct Entry {
    FileLook look;
    Clock::time_point since;  // when it was first seen as `look`
    bool taken = false;
  };
  std::unordered_map<std::string, Entry> files_;
};

}  // namespace lumra::sync
