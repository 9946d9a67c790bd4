/*
 * Judges a pass's vanished notes: a missing or swapped root pauses, too many by count or by share
 * asks, and otherwise deletion goes ahead.
 */
#include "sync/vanish_guard.hpp"

namespace lumra::sync {

VanishVerdict judge_vanished(std::size_t known_notes, std::size_t vanished, const RootLook& expected,
                             const RootLook& now) {
  if (!now.present || now.device != expected.device || now.inode != expected.inode) {
    return VanishVerdict::pause_root_gone;
  }
  if (vanished > kMaxQuietDeletions) return VanishVerdict::ask_many;
  // With 200 known notes, 21 vanished gives 2100 > 2000 and asks, while 20 gives 2000 and deletes;
  // a single vanished note never asks here.
  if (vanished > 1 && vanished * 100 > known_notes * kMaxQuietDeletionPercent) return VanishVerdict::ask_many;
  return VanishVerdict::delete_them;
}

}  // namespace lumra::sync
