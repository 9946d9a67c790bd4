// Export: a new folder of Markdown files, built under a hidden name and
// renamed into place once complete. Every file is created relative to the
// folder being built (openat, O_EXCL, O_NOFOLLOW), under a name that
// safe_name made, so nothing is written outside it or over anything.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <system_error>

#include "library/file_handle.hpp"
#include "library/file_names.hpp"
#include "library/library_files.hpp"

namespace lumra::library {
namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

Error failure(std::string_view what, std::string_view name, int error) {
  return Error{std::string(what) + " \"" + std::string(name) + "\": " + system_error_text(error)};
}

std::string export_folder_name(std::int64_t now) {
  const auto seconds = static_cast<std::time_t>(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, "Lumra export %Y-%m-%d %H%M%S", &local);
  return text;
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Error{system_error_text(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> write_note(int folder, const std::string& name, const NoteFile& note) {
  FileHandle file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.valid()) return failure("could not create", name, errno);
  if (auto written = write_all(file.get(), note.content); !written) {
    return Error{"could not write \"" + name + "\": " + written.error()};
  }
  const timespec times[2] = {{static_cast<time_t>(note.created), 0}, {static_cast<time_t>(note.created), 0}};
  if (::futimens(file.get(), times) != 0) return failure("could not date", name, errno);
  if (file.close() != 0) return failure("could not write", name, errno);
  return {};
}

Result<void> write_folders(int work, std::span<const FolderFiles> folders, ExportSummary& summary) {
  NameSet folder_names;
  for (const FolderFiles& folder : folders) {
    const std::string name = folder_names.claim(safe_name(folder.name, "Untitled folder"), "");
    if (::mkdirat(work, name.c_str(), 0755) != 0) return failure("could not create the folder", name, errno);
    FileHandle directory(::openat(work, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory.valid()) return failure("could not open the folder", name, errno);
    ++summary.folders;
    NameSet note_names;
    for (const NoteFile& note : folder.notes) {
      const std::string file = note_names.claim(safe_name(note.title, "Untitled note"), ".md");
      if (auto written = write_note(directory.get(), file, note); !written) return Error{written.error()};
      ++summary.notes;
    }
  }
  return {};
}

}  // namespace

Result<ExportSummary> export_library(const std::filesystem::path& into, std::span<const FolderFiles> folders,
                                     std::int64_t now) {
  FileHandle parent(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return failure("could not open the chosen folder", into.string(), errno);

  const std::string base = export_folder_name(now);
  std::string work_name;
  for (int attempt = 1;; ++attempt) {
    work_name = "." + base + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".partial";
    if (::mkdirat(parent.get(), work_name.c_str(), 0755) == 0) break;
    if (errno != EEXIST || attempt >= 100) return failure("could not create a folder in", into.string(), errno);
  }
  const auto discard = [&] {
    std::error_code ignored;
    std::filesystem::remove_all(into / work_name, ignored);
  };

  ExportSummary summary;
  {
    FileHandle work(::openat(parent.get(), work_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!work.valid()) {
      const int error = errno;
      discard();
      return failure("could not open", work_name, error);
    }
    if (auto written = write_folders(work.get(), folders, summary); !written) {
      discard();
      return Error{"The export was not written: " + written.error()};
    }
    if (::syncfs(work.get()) != 0) {
      const int error = errno;
      discard();
      return Error{"The export was not written: " + system_error_text(error)};
    }
  }

  for (int attempt = 1;; ++attempt) {
    summary.folder_name = attempt > 1 ? base + " (" + std::to_string(attempt) + ")" : base;
    if (::renameat2(parent.get(), work_name.c_str(), parent.get(), summary.folder_name.c_str(), RENAME_NOREPLACE) == 0) {
      return summary;
    }
    if (errno != EEXIST || attempt >= 100) {
      const int error = errno;
      discard();
      return failure("The export was not written: could not name it", summary.folder_name, error);
    }
  }
}

}  // namespace lumra::library
