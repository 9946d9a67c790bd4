#pragma once
// What Lumra itself last wrote to (or read from) each file of the sync
// folder, so that the watcher's events for our own writes never come back as
// changes from outside, while a later write by anyone else to the same path
// is seen. An entry stays until the path is written, read or removed again:
// one write of ours can raise several events (the rename, an attribute
// change, an engine's rescan). Not thread-safe; one owner.

#include <string>
#include <unordered_map>

#include "sync/file_state.hpp"

namespace lumra::sync {

enum class Echo {
  ours,            // exactly what we wrote: nothing to do
  same_bytes,      // touched or rewritten with the same bytes: nothing to read
  outside_change,  // other bytes, or a path we never wrote: read it
};

class EchoLog {
 public:
  // We wrote `state` to `path`, or read it from there.
  void remember(const std::string& path, const FileState& state);
  void forget(const std::string& path);
  // A file moved by us keeps what we know of it.
  void moved(const std::string& from, const std::string& to);

  // What the watcher's event for `path`, now `seen`, is.
  Echo judge(const std::string& path, const FileState& seen) const;

 private:
  std::unordered_map<std::string, FileState> known_;
};

}  // namespace lumra::sync
