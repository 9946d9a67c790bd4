#pragma once
// Folders and files that hold the user's notes are the user's alone: folders
// 0700 and files 0600 whatever the process's umask, and ones left readable
// by an earlier version are mended when they are next used. Functions only;
// thread-safe.

#include <filesystem>

#include "core/result.hpp"

namespace lumra {

// Creates `folder` (and its missing parents, which get the umask's mode as
// any folder would) and makes `folder` itself 0700.
Result<void> make_private_folder(const std::filesystem::path& folder);

// Creates `file` empty with mode 0600 when it is missing, or makes it 0600.
// A link is never followed and never changed.
Result<void> make_private_file(const std::filesystem::path& file);

// Makes `file` 0600 when it exists (a database's -wal and -shm, a backup).
void mend_private_file(const std::filesystem::path& file);

}  // namespace lumra
