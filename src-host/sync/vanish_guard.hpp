#pragma once
// Whether notes that vanished from the sync folder may be deleted from the
// library. An unmounted disk, a sync engine that lost its folder or a
// mistaken "rm -r" looks like many deletions at once: then the sync pauses
// and asks, and deletes nothing meanwhile. One note deleted by hand never
// asks (it goes to the Trash, with its versions). Functions only;
// thread-safe.

#include <cstddef>
#include <cstdint>

namespace lumra::sync {

// More than this many notes vanishing in one pass always asks.
inline constexpr std::size_t kMaxQuietDeletions = 50;
// More than this share of the folder's notes (in percent) asks, once more
// than one vanished.
inline constexpr std::size_t kMaxQuietDeletionPercent = 10;

// The sync root as it is now, against what it was when the sync started.
struct RootLook {
  bool present = false;      // it exists and is a folder we may read
  std::uint64_t device = 0;  // st_dev: another device means a mount came or went
  std::uint64_t inode = 0;   // st_ino: another folder put in its place
};

enum class VanishVerdict {
  delete_them,     // go on
  ask_many,        // pause: too many notes vanished at once
  pause_root_gone  // pause: the folder itself is gone or another; delete nothing
};

// `known_notes`: notes the folder held on the last pass; `vanished`: those
// of them missing now.
VanishVerdict judge_vanished(std::size_t known_notes, std::size_t vanished, const RootLook& expected,
                             const RootLook& now);

}  // namespace lumra::sync
