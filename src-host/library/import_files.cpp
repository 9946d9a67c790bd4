// Import: reads the note files below a chosen folder. Entries are taken as
// they are on disk (symlink_status); links are reported, never followed, and
// each file is opened with O_NOFOLLOW so that one swapped for a link while
// the import runs is refused too.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "library/file_handle.hpp"
#include "library/library_files.hpp"

namespace lumra::library {
namespace fs = std::filesystem;
namespace {

// File names are bytes; titles and folder names are text.
std::string text_of(const fs::path& path) { return to_utf8_lossy(path.native()); }

// The folder name for files in `relative` (a folder below the chosen one).
std::string folder_name(const fs::path& relative, const std::string& top) {
  if (relative.empty()) return top;
  std::string name;
  for (const auto& part : relative) {
    if (!name.empty()) name += " / ";
    name += text_of(part);
  }
  return name;
}

struct ReadFile {
  std::string content;
  std::int64_t modified = 0;
};

// The file's text, or why it is skipped (a SkippedFile reason).
Result<ReadFile> read_note_file(const fs::path& path) {
  const FileHandle handle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!handle.valid()) {
    return Error{errno == ELOOP ? "link" : "unreadable"};
  }
  const int fd = handle.get();
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Error{"unreadable"};
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxImportFileBytes) return Error{"too-large"};
  ReadFile file;
  file.modified = info.st_mtim.tv_sec;
  file.content.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < file.content.size()) {
    const ssize_t got = ::read(fd, file.content.data() + done, file.content.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error{"unreadable"};
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  file.content.resize(done);
  // A file that grew while it was read counts as too large: the size check
  // must hold for what was read.
  char extra;
  if (::read(fd, &extra, 1) > 0) return Error{"too-large"};
  if (!is_valid_utf8(file.content)) return Error{"not-text"};
  return file;
}

}  // namespace

bool is_note_file(const fs::path& path) {
  const std::string extension = ascii_lower(path.extension().string());
  return extension == ".md" || extension == ".markdown" || extension == ".txt";
}

Result<ImportPlan> read_import(const fs::path& chosen, std::size_t max_entries) {
  std::error_code error;
  if (!fs::is_directory(chosen, error)) {
    return Error{"The chosen folder could not be read: " + (error ? error.message() : "it is not a folder")};
  }
  fs::path top_path = chosen.lexically_normal();
  if (!top_path.has_filename()) top_path = top_path.parent_path();
  const std::string top = top_path.has_filename() ? text_of(top_path.filename()) : "Import";

  ImportPlan plan;
  std::uintmax_t total = 0;
  std::size_t seen = 0;
  std::map<std::string, FolderFiles> folders;  // by name, so sorted
  std::vector<fs::path> pending = {fs::path()};
  while (!pending.empty()) {
    const fs::path relative = pending.back();
    pending.pop_back();
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(chosen / relative, error), end; !error && it != end; it.increment(error)) {
      if (++seen > max_entries) {
        return Error{"The chosen folder holds more than " + std::to_string(max_entries) +
                     " files and folders; choose a smaller one"};
      }
      entries.push_back(*it);
    }
    if (error) {
      plan.skipped.push_back({text_of(relative.empty() ? fs::path(".") : relative), "unreadable"});
      error.clear();
      continue;
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
      const fs::path name = entry.path().filename();
      const fs::path inner = relative / name;
      const fs::file_status status = entry.symlink_status(error);
      if (error) {
        plan.skipped.push_back({text_of(inner), "unreadable"});
        error.clear();
      } else if (fs::is_symlink(status)) {
        if (is_note_file(name)) plan.skipped.push_back({text_of(inner), "link"});
      } else if (fs::is_directory(status)) {
        pending.push_back(inner);
      } else if (is_note_file(name)) {
        auto file = read_note_file(entry.path());
        if (!file) {
          plan.skipped.push_back({text_of(inner), file.error()});
          continue;
        }
        total += file->content.size();
        if (total > kMaxImportBytes) {
          return Error{"The chosen folder holds more than 512 MB of notes; choose a smaller one"};
        }
        const std::string folder = folder_name(relative, top);
        auto& target = folders[folder];
        target.name = folder;
        target.notes.push_back({text_of(name.stem()), std::move(file->content), file->modified});
      }
    }
  }
  for (auto& [name, folder] : folders) plan.folders.push_back(std::move(folder));
  return plan;
}

}  // namespace lumra::library
