/*
 * Keeps, per path, the last FileState Lumra wrote or read, and judges watcher events against it;
 * remember replaces an entry, forget drops it and moved carries it to the new path.
 */
#include "sync/echo_log.hpp"

namespace lumra::sync {

void EchoLog::remember(const std::string& path, const FileState& state) { known_.insert_or_assign(path, state); }

void EchoLog::forget(const std::string& path) { known_.erase(path); }

void EchoLog::moved(const std::string& from, const std::string& to) {
  const auto found = known_.find(from);
  if (found == known_.end()) return;
  FileState state = std::move(found->second);
  known_.erase(found);
  known_.insert_or_assign(to, std::move(state));
}

Echo EchoLog::judge(const std::string& path, const FileState& seen) const {
  const auto found = known_.find(path);
  if (found == known_.end()) return Echo::outside_change;
  const FileState& known = found->second;
  // Only when size and hash both match does the time decide between our own write and a touch with
  // the same bytes.
  if (known.size != seen.size || known.hash != seen.hash) return Echo::outside_change;
  return known.mtime_ns == seen.mtime_ns ? Echo::ours : Echo::same_bytes;
}

}  // namespace lumra::sync
