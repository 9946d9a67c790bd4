// Export: a new folder of Markdown files, built under a hidden name and
// renamed into place once complete. Every file and folder is created
// relative to the folder being built (openat, mkdirat, O_EXCL, O_NOFOLLOW),
// under names that safe_name made, so nothing is written outside it or over
// anything. The library is read in one read transaction, one folder's notes
// at a time, so memory holds one note at a time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <system_error>

#include <map>
#include <optional>

#include "library/file_handle.hpp"
#include "library/file_names.hpp"
#include "library/library_files.hpp"
#include "library/library_store.hpp"

namespace lumra::library {
namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

// Formats `what "name": message`; callers pass errno straight away, before another call can change
// it, as in: could not create "a.md": File exists.
Error failure(std::string_view what, std::string_view name, int error) {
  return Error{std::string(what) + " \"" + std::string(name) + "\": " + system_error_text(error)};
}

// Uses the local time of `now` in whole seconds, so two exports in the same second share a base
// name; export_library retries with a number added.
std::string export_folder_name(std::int64_t now) {
  const auto seconds = static_cast<std::time_t>(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, "Lumra export %Y-%m-%d %H%M%S", &local);
  return text;
}

// write_all answers 0 on success, else the failing write's errno.
Result<void> write_bytes(int fd, std::string_view bytes) {
  if (const int error = library::write_all(fd, bytes)) return Error{system_error_text(error)};
  return {};
}

Result<void> write_note(int folder, const std::string& name, const NoteFileRecord& note) {
  // O_EXCL and O_NOFOLLOW make creation fail rather than open an existing file or a link at that
  // name.
  FileHandle file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.valid()) return failure("could not create", name, errno);
  if (auto written = write_bytes(file.get(), note.content); !written) {
    return Error{"could not write \"" + name + "\": " + written.error()};
  }
  // Both the access and the modification time are set to the note's creation time, in whole
  // seconds.
  const timespec times[2] = {{static_cast<time_t>(note.created), 0}, {static_cast<time_t>(note.created), 0}};
  if (::futimens(file.get(), times) != 0) return failure("could not date", name, errno);
  // Closing is checked because a deferred write error may only show here; the handle is then
  // marked closed.
  if (file.close() != 0) return failure("could not write", name, errno);
  return {};
}

// The extension a note is written with: the one it was imported with when
// that is a plain one, ".md" otherwise.
std::string extension_of(std::string_view stored) {
  // Keeps a dot followed by 1 to 15 ASCII letters or digits, so ".txt" stays, while "", ".tar.gz"
  // or ".md!" become ".md".
  if (stored.size() < 2 || stored.size() > 16 || stored[0] != '.') return ".md";
  for (const char c : stored.substr(1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return ".md";
  }
  return std::string(stored);
}

struct FolderRow {
  std::int64_t id;
  std::string name;
  std::optional<std::int64_t> parent;
  std::string directory;  // relative to the export's folder
};

// Each row's directory stays empty until make_directories assigns it.
std::vector<FolderRow> folder_rows(std::vector<FolderRecord> records) {
  std::vector<FolderRow> rows;
  rows.reserve(records.size());
  for (FolderRecord& record : records) rows.push_back({record.id, std::move(record.name), record.parent, {}});
  return rows;
}

// A nested folder's own name: its path's last part below its parent's.
std::string leaf_name(const std::string& name, const std::string* parent) {
  // For "Work/Plans" under parent "Work" this gives "Plans"; otherwise a nested folder keeps its
  // last part, and a top-level folder keeps its whole name, which safe_name then makes safe.
  if (parent != nullptr && name.size() > parent->size() + 1 && name.starts_with(*parent) &&
      name[parent->size()] == '/') {
    return name.substr(parent->size() + 1);
  }
  const auto slash = name.rfind('/');
  return parent != nullptr && slash != std::string::npos ? name.substr(slash + 1) : name;
}

// Makes every folder's directory, parents before children; each folder's
// index in `folders` gets its directory. A folder whose parent chain does not
// reach the top (a loop) is written as a top-level one.
Result<void> make_directories(int work, std::vector<FolderRow>& folders, std::map<std::string, NameSet>& names,
                              ExportSummary& summary) {
  std::map<std::int64_t, std::size_t> index;
  // With duplicate ids, the last row wins.
  for (std::size_t i = 0; i < folders.size(); ++i) index[folders[i].id] = i;
  std::map<std::int64_t, std::vector<std::size_t>> children;
  std::vector<std::size_t> order;
  std::vector<bool> placed(folders.size(), false);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const auto parent = folders[i].parent ? index.find(*folders[i].parent) : index.end();
    // Folders with no parent, an unknown parent, or themselves as parent start the walk as
    // top-level folders.
    if (parent == index.end() || parent->second == i) {
      order.push_back(i);
    } else {
      children[folders[parent->second].id].push_back(i);
    }
  }
  const auto make = [&](std::size_t i, const FolderRow* parent) -> Result<void> {
    FolderRow& folder = folders[i];
    const std::string inside = parent != nullptr ? parent->directory : "";
    // Claimed with no extension in the parent directory's NameSet (key "" at the top), so siblings
    // never clash.
    const std::string name =
        names[inside].claim(safe_name(leaf_name(folder.name, parent ? &parent->name : nullptr), "Untitled folder"), "");
    folder.directory = inside.empty() ? name : inside + "/" + name;
    placed[i] = true;
    // Created relative to the work directory; the parent was made earlier in the breadth-first
    // order.
    if (::mkdirat(work, folder.directory.c_str(), 0755) != 0) return failure("could not create the folder", name, errno);
    ++summary.folders;
    return {};
  };
  // Breadth first from `root`, each folder inside its parent's directory.
  const auto place_from = [&](std::size_t root) -> Result<void> {
    std::vector<std::pair<std::size_t, std::optional<std::size_t>>> queue = {{root, std::nullopt}};
    for (std::size_t at = 0; at < queue.size(); ++at) {
      const auto [i, parent] = queue[at];
      // A folder may be queued more than once; only the first visit makes it.
      if (placed[i]) continue;
      if (auto made = make(i, parent ? &folders[*parent] : nullptr); !made) return made;
      for (const std::size_t child : children[folders[i].id]) {
        if (!placed[child]) queue.emplace_back(child, i);
      }
    }
    return {};
  };
  for (const std::size_t root : order) {
    if (auto placed_all = place_from(root); !placed_all) return placed_all;
  }
  // Folders left unplaced lie only in parent loops; each is placed as a top-level folder with its
  // descendants, and already placed ones are skipped, which breaks the loop.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!placed[i]) {
      if (auto placed_all = place_from(i); !placed_all) return placed_all;
    }
  }
  return {};
}

Result<void> write_library(database::Connection& connection, int work, const JobControl& control,
                           ExportSummary& summary) {
  // One read transaction: the export is one moment of the library.
  LibrarySnapshot library(connection);
  if (auto begun = library.begin(); !begun) return begun;
  auto records = library.folders();
  if (!records) return Error{records.error()};
  auto total = library.note_count();
  if (!total) return Error{total.error()};
  // Progress counts against the total notes read inside the same transaction.
  control.progress({Phase::Exporting, 0, total.value()});

  std::vector<FolderRow> folders = folder_rows(std::move(records.value()));
  std::map<std::string, NameSet> names;  // per directory
  if (auto made = make_directories(work, folders, names, summary); !made) return made;

  for (const FolderRow& folder : folders) {
    FileHandle directory(::openat(work, folder.directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory.valid()) return failure("could not open the folder", folder.directory, errno);
    // The same NameSet that named the subfolders here, so a note file cannot take a subfolder's
    // name.
    NameSet& used = names[folder.directory];
    auto written = library.notes_of(folder.id, [&](const NoteFileRecord& note) -> Result<bool> {
      // Cancellation is checked before each note; write_library then returns success and
      // export_library discards the work.
      if (control.cancelled()) return false;
      const std::string file = used.claim(safe_name(note.title, "Untitled note"), extension_of(note.extension));
      if (auto wrote = write_note(directory.get(), file, note); !wrote) return Error{wrote.error()};
      ++summary.notes;
      control.progress({Phase::Exporting, summary.notes, total.value()});
      return true;
    });
    if (!written) return written;
    if (control.cancelled()) return {};
  }
  return {};
}

}  // namespace

Result<ExportSummary> export_library(database::Connection& connection, const std::filesystem::path& into,
                                     std::int64_t now, const JobControl& control) {
  // Opened once; the export's folder is made and renamed relative to this descriptor.
  FileHandle parent(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return failure("could not open the chosen folder", into.string(), errno);

  const std::string base = export_folder_name(now);
  std::string work_name;
  for (int attempt = 1;; ++attempt) {
    // Hidden work name ".<base>.partial", then ".<base>-2.partial" and so on, for at most 100
    // attempts.
    work_name = "." + base + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".partial";
    if (::mkdirat(parent.get(), work_name.c_str(), 0755) == 0) break;
    if (errno != EEXIST || attempt >= 100) return failure("could not create a folder in", into.string(), errno);
  }
  // Removes the partial tree; a removal error is ignored, since the export has already failed.
  const auto discard = [&] {
    std::error_code ignored;
    std::filesystem::remove_all(into / work_name, ignored);
  };

  ExportSummary summary;
  {
    // Scoped so the work directory's descriptor is closed before the rename.
    FileHandle work(::openat(parent.get(), work_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!work.valid()) {
      const int error = errno;
      discard();
      return failure("could not open", work_name, error);
    }
    if (auto written = write_library(connection, work.get(), control, summary); !written) {
      discard();
      return Error{"The export was not written: " + written.error()};
    }
    if (control.cancelled()) {
      discard();
      // A cancelled export reports cancelled and keeps nothing.
      return ExportSummary{true, {}, 0, 0};
    }
    // Flushes the file system before the rename, so the visible folder is already complete on
    // disk.
    if (::syncfs(work.get()) != 0) {
      const int error = errno;
      discard();
      return Error{"The export was not written: " + system_error_text(error)};
    }
  }

  for (int attempt = 1;; ++attempt) {
    summary.folder_name = attempt > 1 ? base + " (" + std::to_string(attempt) + ")" : base;
    // RENAME_NOREPLACE refuses an existing name instead of replacing it; "base (2)", "base (3)"
    // and so on are tried next.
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
