#pragma once
// Paths in the sync folder, which holds names from other machines: every
// path is relative, made of plain parts (no "..", ".", empty part or NUL),
// and is reached from the root's descriptor one part at a time with
// O_NOFOLLOW, so a link (or a folder swapped for one) never leads outside
// the root. The root itself is refused when it is inside Lumra's data
// folder or holds it. SyncRoot is not thread-safe; the functions are.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "library/file_handle.hpp"
#include "sync/vanish_guard.hpp"

namespace lumra::sync {

// The parts of `relative` ("notes/rust/Borrowing.md"), or why it is refused.
Result<std::vector<std::string>> path_parts(std::string_view relative);

// Whether `root` may be the sync folder, given Lumra's `data_folder`.
Result<void> check_sync_root(const std::filesystem::path& root, const std::filesystem::path& data_folder);

// The root as it is now, for judge_vanished.
RootLook look_at_root(const std::filesystem::path& root);

class SyncRoot {
 public:
  // Opens `root` (an existing folder).
  static Result<SyncRoot> open(const std::filesystem::path& root);

  int descriptor() const { return root_.get(); }
  const RootLook& look() const { return look_; }

  // The folder at `relative` below the root ("" is the root itself); none
  // when a part of it is missing. A part that is a link or not a folder is
  // refused.
  Result<std::optional<library::FileHandle>> find_folder(std::string_view relative) const;
  // The same, with missing parts made.
  Result<library::FileHandle> make_folder(std::string_view relative) const;

 private:
  Result<std::optional<library::FileHandle>> walk(std::string_view relative, bool create) const;

  library::FileHandle root_;
  RootLook look_;
};

}  // namespace lumra::sync
