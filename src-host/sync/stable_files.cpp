/*
 * Tracks, per changed path, its last stat look and when that look began. look answers true only
 * once the same look has held for kSettleTime, and only once per change; the waiting list and the
 * next-look time cover untaken files alone.
 */
#include "sync/stable_files.hpp"

#include <algorithm>

namespace lumra::sync {

bool StableFiles::look(const std::string& path, const FileLook& seen, Clock::time_point now) {
  auto [entry, added] = files_.try_emplace(path, Entry{seen, now, false});
  if (added) return false;
  Entry& file = entry->second;
  if (file.look != seen) {
    file = Entry{seen, now, false};
    return false;
  }
  // Example: seen at 0 s and unchanged at 0.4 s waits; at 1.0 s it is taken; later identical looks
  // answer false until the look changes.
  if (file.taken || now - file.since < kSettleTime) return false;
  file.taken = true;
  return true;
}

void StableFiles::vanished(const std::string& path) { files_.erase(path); }

std::vector<std::string> StableFiles::waiting() const {
  std::vector<std::string> paths;
  for (const auto& [path, file] : files_) {
    if (!file.taken) paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

StableFiles::Clock::time_point StableFiles::next_look() const {
  auto next = Clock::time_point::max();
  for (const auto& [path, file] : files_) {
    if (!file.taken) next = std::min(next, file.since + kSettleTime);
  }
  return next;
}

}  // namespace lumra::sync
