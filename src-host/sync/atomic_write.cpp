/*
 * Reads and writes note files under a SyncRoot, and detects conflicts with a FileState of size,
 * nanosecond time and content hash. write_file reads the current file, compares its state with the
 * caller's last read, writes a randomly named temporary file in the same folder, looks once more
 * at size and time, then renames the temporary over the name. Neither call follows links, and both
 * refuse files over kMaxImportFileBytes.
 */
#include "sync/atomic_write.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "library/file_handle.hpp"
#include "library/library_files.hpp"
#include "sync/sync_names.hpp"

namespace lumra::sync {
namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

// Example: failure("could not read", "a.md", ENOENT) reads: could not read "a.md": followed by the
// system's text for ENOENT.
Error failure(std::string_view what, std::string_view name, int error) {
  return Error{std::string(what) + " \"" + std::string(name) + "\": " + system_error_text(error)};
}

std::int64_t mtime_ns_of(const struct stat& info) {
  // Example: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// `relative` as its folder's path and its own name.
Result<std::pair<std::string_view, std::string>> split_path(std::string_view relative) {
  auto parts = path_parts(relative);
  if (!parts) return Error{parts.error()};
  if (parts->empty()) return Error{"No file name was given."};
  std::string name = parts->back();
  // Example: "notes/a.md" gives name "a.md", folder_size 10 - 4 = 6, and folder "notes" without
  // its slash; "a.md" alone gives folder_size 0 and an empty folder.
  const std::size_t folder_size = relative.size() - name.size();
  return std::pair{relative.substr(0, folder_size == 0 ? 0 : folder_size - 1), std::move(name)};
}

// The file `name` in `folder`, as read_file answers.
Result<std::optional<FileRead>> read_at(int folder, const std::string& name, mode_t* mode) {
  // O_NOFOLLOW makes a link fail with ELOOP; O_NONBLOCK keeps the open of a FIFO from blocking
  // before S_ISREG rejects it.
  library::FileHandle file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) {
    // A missing file is no error: the answer is an empty optional.
    if (errno == ENOENT) return std::optional<FileRead>{};
    if (errno == ELOOP) return Error{"\"" + name + "\" is a link; it is not followed."};
    return failure("could not read", name, errno);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return failure("could not read", name, errno);
  if (!S_ISREG(info.st_mode)) return Error{"\"" + name + "\" is not a file."};
  // Checked before sizing the buffer from st_size.
  if (static_cast<std::uintmax_t>(info.st_size) > library::kMaxImportFileBytes) {
    return Error{"\"" + name + "\" is larger than a note may be."};
  }
  FileRead read;
  read.bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (true) {
    // The buffer starts at the size fstat gave; once full, it grows by 4096 so the loop reads on
    // to end of file.
    if (done == read.bytes.size()) read.bytes.resize(done + 4096);  // it grew while being read
    const ssize_t got = ::read(file.get(), read.bytes.data() + done, read.bytes.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure("could not read", name, errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    // The cap also holds for a file that grew during the read.
    if (done > library::kMaxImportFileBytes) return Error{"\"" + name + "\" is larger than a note may be."};
  }
  read.bytes.resize(done);
  // The size and time that go with these bytes: those after the read.
  if (::fstat(file.get(), &info) != 0) return failure("could not read", name, errno);
  read.state = {static_cast<std::uint64_t>(info.st_size), mtime_ns_of(info), content_hash(read.bytes)};
  // Only the permission bits, which write_file gives the temporary file.
  if (mode) *mode = info.st_mode & 07777;
  return std::optional<FileRead>(std::move(read));
}

// Size and time of `name` now without opening it; none when missing.
std::optional<std::pair<std::uint64_t, std::int64_t>> size_and_time(int folder, const std::string& name) {
  struct stat info {};
  // The link itself is looked at, not its target; any failure counts as missing.
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return std::pair{static_cast<std::uint64_t>(info.st_size), mtime_ns_of(info)};
}

Result<void> write_bytes(int fd, std::string_view bytes) {
  if (const int error = library::write_all(fd, bytes)) return Error{system_error_text(error)};
  return {};
}

std::string random_hex() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // Uniqueness is all that matters here, and O_EXCL checks it.
    const auto now = static_cast<unsigned long long>(::time(nullptr)) ^ static_cast<unsigned long long>(::getpid());
    for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(now >> (8 * i));
  }
  char text[2 * sizeof bytes + 1];
  // Each byte writes two hex digits plus the terminator, which the next byte overwrites: 8 bytes
  // give 16 characters.
  for (unsigned i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~TemporaryFile() {
    // A failed unlink is not reported.
    if (!kept_) ::unlinkat(folder_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  int folder_;
  std::string name_;
  bool kept_ = false;
};

}  // namespace

Result<std::optional<FileRead>> read_file(const SyncRoot& root, std::string_view relative) {
  auto split = split_path(relative);
  if (!split) return Error{split.error()};
  auto folder = root.find_folder(split->first);
  if (!folder) return Error{folder.error()};
  // A missing folder means the file is missing too.
  if (!folder.value()) return std::optional<FileRead>{};
  return read_at(folder.value()->get(), split->second, nullptr);
}

Result<WriteAnswer> write_file(const SyncRoot& root, std::string_view relative, std::string_view bytes,
                               const std::optional<FileState>& last_read, Flush flush) {
  // Checked before any folder is made.
  if (bytes.size() > library::kMaxImportFileBytes) return Error{"The note is larger than a note file may be."};
  auto split = split_path(relative);
  if (!split) return Error{split.error()};
  auto made = root.make_folder(split->first);
  if (!made) return Error{made.error()};
  const int folder = made->get();
  const std::string& name = split->second;

  // The mode for a new file, still reduced by the umask; read_at replaces it with an existing
  // file's mode.
  mode_t mode = 0644;
  auto current = read_at(folder, name, &mode);
  if (!current) return Error{current.error()};
  const std::optional<FileState> now = current.value() ? std::optional(current.value()->state) : std::nullopt;
  // Example: last_read empty but the file exists, or any of size, time or hash differs: conflict,
  // with the current state, or a default FileState when the file is missing.
  if (now != last_read) return WriteAnswer{WriteOutcome::conflict, now.value_or(FileState{})};

  TemporaryFile temporary(folder, own_temporary_name(random_hex()));
  library::FileHandle file(
      ::openat(folder, temporary.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file.valid()) {
    // The open failed, so this call made no file there and must not remove whatever has that name.
    temporary.keep();  // not ours: O_EXCL found it there
    return failure("could not create", temporary.name(), errno);
  }
  // The user's own mode on the file stays, whatever the umask.
  if (now && ::fchmod(file.get(), mode) != 0) return failure("could not write", temporary.name(), errno);
  if (auto written = write_bytes(file.get(), bytes); !written) {
    return Error{"could not write \"" + temporary.name() + "\": " + written.error()};
  }
  if (flush == Flush::each && ::fsync(file.get()) != 0) return failure("could not write", temporary.name(), errno);
  struct stat info {};
  // Taken before close: the size and time of the temporary, which the rename carries over to the
  // name.
  if (::fstat(file.get(), &info) != 0) return failure("could not write", temporary.name(), errno);
  if (file.close() != 0) return failure("could not write", temporary.name(), errno);
  const FileState written{static_cast<std::uint64_t>(info.st_size), mtime_ns_of(info), content_hash(bytes)};

  // Someone may have written while we did: look once more, just before.
  const auto before = size_and_time(folder, name);
  // Only size and time are compared here, not the hash; a file that was missing must still be
  // missing.
  const bool unchanged = now ? before == std::pair{now->size, now->mtime_ns} : !before.has_value();
  if (!unchanged) {
    auto changed = read_at(folder, name, nullptr);
    FileState state = changed && changed.value() ? changed.value()->state : FileState{};
    return WriteAnswer{WriteOutcome::conflict, std::move(state)};
  }
  // A new file must not replace one that appeared since the check; an existing file is replaced in
  // one step.
  const unsigned flags = now ? 0 : RENAME_NOREPLACE;
  if (::renameat2(folder, temporary.name().c_str(), folder, name.c_str(), flags) != 0) {
    // Someone created the file first: a conflict, with that file's state.
    if (errno == EEXIST) {
      auto appeared = read_at(folder, name, nullptr);
      FileState state = appeared && appeared.value() ? appeared.value()->state : FileState{};
      return WriteAnswer{WriteOutcome::conflict, std::move(state)};
    }
    return failure("could not replace", name, errno);
  }
  // After the rename the temporary name no longer exists, so nothing is left to remove.
  temporary.keep();
  // Flushing the folder makes the rename itself durable, not only the bytes.
  if (flush == Flush::each && ::fsync(folder) != 0) return failure("could not flush the folder of", name, errno);
  return WriteAnswer{WriteOutcome::written, written};
}

}  // namespace lumra::sync
