#pragma once
// Reading and replacing note files in the sync folder without losing what
// anyone else wrote. A write goes to a temporary name that sync engines
// ignore (own_temporary_name), is flushed to disk, and is renamed over the
// file only if the file is still what we last read (size, modification time
// and bytes); otherwise nothing is replaced and the answer is "conflict". The
// folder is flushed after the rename, so a crash leaves the old file or the
// new one, never a part. Links are never followed. Functions only;
// thread-safe for different paths.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "sync/file_state.hpp"
#include "sync/sync_paths.hpp"

namespace lumra::sync {

// A note file larger than the import takes is refused here too.
struct FileRead {
  std::string bytes;
  FileState state;
};

// The file at `relative`, or none when it does not exist. A link, a folder
// or a file too large is an error.
Result<std::optional<FileRead>> read_file(const SyncRoot& root, std::string_view relative);

enum class WriteOutcome { written, conflict };

struct WriteAnswer {
  WriteOutcome outcome = WriteOutcome::written;
  FileState state;  // written: the new file's; conflict: the file as it is now (empty when missing)
};

// When a write reaches the disk: before write_file answers (each), or when
// the caller flushes the whole file system (syncfs) after a batch of writes,
// before it records them anywhere (a first fill of thousands of new files).
enum class Flush { each, by_caller };

// Writes `bytes` to `relative`, creating its folders. `last_read` is the
// file as we last read it, or none for a new file that must not exist yet.
Result<WriteAnswer> write_file(const SyncRoot& root, std::string_view relative, std::string_view bytes,
                               const std::optional<FileState>& last_read, Flush flush = Flush::each);

}  // namespace lumra::sync
