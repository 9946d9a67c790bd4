/*
 * Creates folders and files, or tightens existing ones, to owner-only modes through POSIX calls.
 * The final mode does not depend on the umask, and links are neither followed nor changed.
 */
#include "core/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace lumra {
namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderMode = S_IRWXU;
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

std::string reason(const fs::path& path, int code) { return path.string() + ": " + std::strerror(code); }

}  // namespace

Result<void> make_private_folder(const fs::path& folder) {
  std::error_code error;
  if (!folder.parent_path().empty()) fs::create_directories(folder.parent_path(), error);
  if (error) return Error{folder.parent_path().string() + ": " + error.message()};
  // EEXIST is accepted so that an existing folder passes. Because mkdir applies the umask, the
  // folder is then checked and chmodded to 0700 when its permission bits differ.
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return Error{reason(folder, errno)};
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0) return Error{reason(folder, errno)};
  // lstat does not follow links, so a link to a folder fails here.
  if (!S_ISDIR(info.st_mode)) return Error{folder.string() + ": it is not a folder"};
  if ((info.st_mode & 07777) != kFolderMode && ::chmod(folder.c_str(), kFolderMode) != 0) {
    return Error{reason(folder, errno)};
  }
  return {};
}

Result<void> make_private_file(const fs::path& file) {
  // O_NOFOLLOW fails on a final link, O_NONBLOCK keeps the open from waiting on a FIFO, and the
  // mode applies only when the file is created.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kFileMode);
  if (fd < 0) return Error{reason(file, errno)};
  struct stat info{};
  int code = ::fstat(fd, &info) == 0 ? 0 : errno;
  // Only regular files are chmodded; other file types return success unchanged.
  if (code == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) != kFileMode && ::fchmod(fd, kFileMode) != 0) {
    code = errno;
  }
  ::close(fd);
  if (code != 0) return Error{reason(file, code)};
  return {};
}

void mend_private_file(const fs::path& file) {
  struct stat info{};
  if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) != kFileMode) {
    ::chmod(file.c_str(), kFileMode);
  }
}

}  // namespace lumra
