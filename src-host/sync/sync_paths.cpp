/*
 * Checks and resolves paths in the sync folder. path_parts splits a relative path into checked
 * parts. check_sync_root refuses a root that lies inside the data folder or holds it.
 * SyncRoot::open keeps a descriptor of the root together with its device and inode. find_folder
 * and make_folder both go through walk, which descends from a duplicate of that descriptor one
 * part at a time with openat and O_NOFOLLOW, and can make missing folders on the way.
 */
#include "sync/sync_paths.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace lumra::sync {
namespace fs = std::filesystem;
namespace {

// NAME_MAX bounds each part. PATH_MAX-1 bounds the whole path, which leaves room for the
// terminating NUL.
constexpr std::size_t kMaxPartBytes = NAME_MAX;
constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;

std::string system_error_text(int error) { return std::generic_category().message(error); }

// Whether `inner` is `outer` or below it (both canonical).
bool is_within(const fs::path& inner, const fs::path& outer) {
  // Compares whole components, not characters. "/a/sync/x" is within "/a/sync", "/a/syncs" is not,
  // and equal paths count as within.
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  // A trailing separator gives an empty last part; it does not make a difference.
  return o == outer.end() || (std::next(o) == outer.end() && o->empty());
}

}  // namespace

Result<std::vector<std::string>> path_parts(std::string_view relative) {
  // Length, absoluteness and NUL are checked before splitting. An empty path gives no parts, which
  // stands for the root.
  if (relative.size() > kMaxPathBytes) return Error{"The path is too long."};
  if (relative.starts_with('/')) return Error{"The path \"" + std::string(relative) + "\" is not relative."};
  if (relative.find('\0') != std::string_view::npos) return Error{"The path holds a NUL character."};
  std::vector<std::string> parts;
  if (relative.empty()) return parts;
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = relative.find('/', at);
    // When there is no slash left, the part runs to the end of the path.
    const std::string_view part = relative.substr(at, slash == std::string_view::npos ? slash : slash - at);
    // Refuses "a//b", "a/", "./a" and "a/../b", so a trailing slash is an error here.
    if (part.empty() || part == "." || part == "..") {
      return Error{"The path \"" + std::string(relative) + "\" has an empty, \".\" or \"..\" part."};
    }
    if (part.size() > kMaxPartBytes) return Error{"A name in the path is longer than the file system allows."};
    parts.emplace_back(part);
    if (slash == std::string_view::npos) return parts;
    at = slash + 1;
  }
}

Result<void> check_sync_root(const fs::path& root, const fs::path& data_folder) {
  if (!root.is_absolute()) return Error{"The sync folder must be given as a full path."};
  std::error_code error;
  // Links in the existing part of the path are resolved, so both folders are compared by their
  // real location, and a part that does not exist yet is kept as written.
  const fs::path sync = fs::weakly_canonical(root, error);
  if (error) return Error{"The sync folder could not be read: " + error.message()};
  const fs::path data = fs::weakly_canonical(data_folder, error);
  if (error) return Error{"Lumra's data folder could not be read: " + error.message()};
  // The second check only catches a data folder strictly below the sync folder, because equal
  // paths are already refused here.
  if (is_within(sync, data)) {
    return Error{"The sync folder cannot be inside Lumra's data folder (" + data.string() +
                 "): the library's own files would be synced, and changed while they are open."};
  }
  if (is_within(data, sync)) {
    return Error{"The sync folder cannot hold Lumra's data folder (" + data.string() +
                 "): the open library's database would be copied to other machines, and its files taken for "
                 "notes."};
  }
  return {};
}

RootLook look_at_root(const fs::path& root) {
  struct stat info {};
  // stat follows links. A failure or a non-folder gives a default-constructed RootLook.
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

Result<SyncRoot> SyncRoot::open(const fs::path& root) {
  // O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor
  // out of child processes.
  library::FileHandle handle(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle.valid()) {
    return Error{"The sync folder \"" + root.string() + "\" could not be opened: " + system_error_text(errno)};
  }
  struct stat info {};
  if (::fstat(handle.get(), &info) != 0) {
    return Error{"The sync folder \"" + root.string() + "\" could not be read: " + system_error_text(errno)};
  }
  SyncRoot opened;
  opened.root_ = std::move(handle);
  // Filled from the open descriptor with the same fields as look_at_root, so the two can be
  // compared.
  opened.look_ = {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return opened;
}

Result<std::optional<library::FileHandle>> SyncRoot::find_folder(std::string_view relative) const {
  return walk(relative, false);
}

Result<library::FileHandle> SyncRoot::make_folder(std::string_view relative) const {
  auto made = walk(relative, true);
  if (!made) return Error{made.error()};
  return std::move(*made.value());
}

Result<std::optional<library::FileHandle>> SyncRoot::walk(std::string_view relative, bool create) const {
  auto parts = path_parts(relative);
  if (!parts) return Error{parts.error()};
  // Duplicated so the loop can replace current without touching root_.
  library::FileHandle current(::dup(root_.get()));
  if (!current.valid()) return Error{"The sync folder could not be opened: " + system_error_text(errno)};
  for (const std::string& part : parts.value()) {
    // Each part is the last name given to openat, so O_NOFOLLOW refuses a link at every level.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(current.get(), part.c_str(), flags);
    // EEXIST is accepted, so a folder made by someone else between the two calls is simply opened.
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(current.get(), part.c_str(), 0755) == 0) {
        // A note written into it next is flushed; so is the folder's own entry.
        ::fsync(current.get());
      } else if (errno != EEXIST) {
        return Error{"The folder \"" + part + "\" could not be made: " + system_error_text(errno)};
      }
      next = ::openat(current.get(), part.c_str(), flags);
    }
    // Without create, a missing part gives no handle rather than an error.
    if (next < 0 && errno == ENOENT) return std::optional<library::FileHandle>{};
    if (next < 0) {
      // O_NOFOLLOW on a link gives ELOOP, O_DIRECTORY on a file ENOTDIR.
      const int error = errno;
      if (error == ELOOP || error == ENOTDIR) {
        return Error{"\"" + part + "\" in \"" + std::string(relative) +
                     "\" is a link or not a folder; it is not followed."};
      }
      return Error{"The folder \"" + part + "\" could not be opened: " + system_error_text(error)};
    }
    current = library::FileHandle(next);
  }
  return std::optional<library::FileHandle>(std::move(current));
}

}  // namespace lumra::sync
