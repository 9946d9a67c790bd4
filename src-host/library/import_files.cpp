// Import: the note files below a chosen folder into app.db, in one
// transaction. First the tree is looked through (names and sizes only, so
// that a folder too large is refused before anything is written and the
// progress has a total); then each file is read and written in turn, so
// memory holds one file at a time whatever the import's size. Entries are
// taken as they are on disk (symlink_status); links are reported, never
// followed, and each file is opened with O_NOFOLLOW so that one swapped for a
// link meanwhile is refused too.
// The new notes are added to the search index in one pass at the end
// (library_store.hpp).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>
#include <variant>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "library/file_handle.hpp"
#include "library/library_files.hpp"
#include "library/library_store.hpp"

namespace lumra::library {
namespace fs = std::filesystem;
namespace {

// File names are bytes; titles and folder names are text.
std::string text_of(const fs::path& path) { return to_utf8_lossy(path.native()); }

bool is_hidden(const fs::path& name) { return name.native().starts_with('.'); }

struct FoundFile {
  fs::path folder;  // relative to the chosen folder
  fs::path name;
};

struct Scan {
  std::vector<FoundFile> files;     // in path order
  std::vector<fs::path> empty_folders;
  std::vector<SkippedFile> skipped;
};

class SkipList {
 public:
  explicit SkipList(ImportSummary& summary) : summary_(summary) {}
  void add(std::string path, SkipReason reason) {
    ++summary_.skipped_total;
    if (summary_.skipped.size() < kMaxReportedSkips) summary_.skipped.push_back({std::move(path), std::move(reason)});
  }

 private:
  ImportSummary& summary_;
};

// Looks through the tree below `chosen` in path order: the note files, the
// completely empty folders, and what is skipped without being read.
Result<Scan> scan(const fs::path& chosen, const JobControl& control, const ImportLimits& limits, SkipList& skips) {
  Scan found;
  std::uintmax_t total = 0;
  std::size_t seen = 0;
  std::error_code error;
  std::vector<fs::path> pending = {fs::path()};
  while (!pending.empty()) {
    if (control.cancelled()) return found;
    const fs::path relative = pending.back();
    pending.pop_back();
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(chosen / relative, error), end; !error && it != end; it.increment(error)) {
      if (++seen > limits.max_entries) {
        return Error{"The chosen folder holds more than " + std::to_string(limits.max_entries) +
                     " files and folders; choose a smaller one"};
      }
      entries.push_back(*it);
    }
    if (error) {
      skips.add(text_of(relative.empty() ? fs::path(".") : relative), SkipReason::Unreadable);
      error.clear();
      continue;
    }
    if (entries.empty() && !relative.empty()) found.empty_folders.push_back(relative);
    std::sort(entries.begin(), entries.end());
    std::vector<fs::path> folders;
    for (const auto& entry : entries) {
      const fs::path name = entry.path().filename();
      const fs::path inner = relative / name;
      const fs::file_status status = entry.symlink_status(error);
      if (error) {
        skips.add(text_of(inner), SkipReason::Unreadable);
        error.clear();
      } else if (fs::is_symlink(status)) {
        if (is_note_file(name)) skips.add(text_of(inner), SkipReason::Link);
      } else if (fs::is_directory(status)) {
        if (is_hidden(name)) {
          skips.add(text_of(inner), SkipReason::Hidden);
        } else {
          folders.push_back(inner);
        }
      } else if (is_note_file(name)) {
        if (is_hidden(name)) {
          skips.add(text_of(inner), SkipReason::Hidden);
          continue;
        }
        // Files over the per-file limit are skipped when read; they do not
        // count towards the whole.
        const std::uintmax_t size = entry.file_size(error);
        if (!error && size <= kMaxImportFileBytes) total += size;
        error.clear();
        if (total > limits.max_bytes) {
          return Error{"The chosen folder holds more than " + std::to_string(limits.max_bytes / (1024 * 1024)) +
                       " MB of notes; choose a smaller one"};
        }
        found.files.push_back({relative, name});
      }
    }
    // Visited in name order: the last pushed is taken first.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) pending.push_back(*it);
    if (seen % 1024 == 0) control.progress({Phase::Scanning, found.files.size(), 0});
  }
  control.progress({Phase::Scanning, found.files.size(), 0});
  return found;
}

struct ReadFile {
  std::string content;
  std::int64_t modified = 0;
};

// The file's text, or why it is skipped.
std::variant<ReadFile, SkipReason> read_note_file(const fs::path& path) {
  const FileHandle handle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!handle.valid()) return errno == ELOOP ? SkipReason::Link : SkipReason::Unreadable;
  const int fd = handle.get();
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return SkipReason::Unreadable;
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxImportFileBytes) return SkipReason::TooLarge;
  ReadFile file;
  file.modified = info.st_mtim.tv_sec;
  file.content.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < file.content.size()) {
    const ssize_t got = ::read(fd, file.content.data() + done, file.content.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SkipReason::Unreadable;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  file.content.resize(done);
  // A file that grew while it was read counts as too large: the size check
  // must hold for what was read.
  char extra;
  if (::read(fd, &extra, 1) > 0) return SkipReason::TooLarge;
  if (!is_valid_utf8(file.content)) return SkipReason::NotText;
  return file;
}

// The folders of the import's files, by their path below the chosen folder:
// found by name, else made (with their parents).
class Folders {
 public:
  Folders(LibraryImport& library, std::string top) : library_(library), top_(std::move(top)) {}

  // The id of the folder for files in `relative`.
  Result<std::int64_t> of(const fs::path& relative, ImportSummary& summary) {
    if (relative.empty()) return resolve(top_, std::nullopt, summary);
    std::string name;
    std::optional<std::int64_t> parent;
    for (const auto& part : relative) {
      if (!name.empty()) name += '/';
      name += text_of(part);
      auto id = resolve(name, parent, summary);
      if (!id) return id;
      parent = id.value();
    }
    return parent.value();
  }

 private:
  Result<std::int64_t> resolve(const std::string& name, std::optional<std::int64_t> parent, ImportSummary& summary) {
    if (const auto known = ids_.find(name); known != ids_.end()) return known->second;
    auto existing = library_.find_folder(name);
    if (!existing) return Error{existing.error()};
    if (existing.value()) return ids_[name] = *existing.value();
    auto added = library_.add_folder(name, parent);
    if (!added) return Error{added.error()};
    ++summary.folders;
    return ids_[name] = added.value();
  }

  LibraryImport& library_;
  std::string top_;
  std::map<std::string, std::int64_t> ids_;
};

std::string top_name(const fs::path& chosen) {
  fs::path top_path = chosen.lexically_normal();
  if (!top_path.has_filename()) top_path = top_path.parent_path();
  return top_path.has_filename() ? text_of(top_path.filename()) : "Import";
}

// Whether it committed: false when cancelled (rolled back).
Result<bool> write(database::Connection& connection, const fs::path& chosen, const Scan& found,
                   const JobControl& control, ImportSummary& summary, SkipList& skips) {
  LibraryImport library(connection);
  if (auto begun = library.begin(); !begun) return Error{begun.error()};
  Folders folders(library, top_name(chosen));

  const std::size_t total = found.files.size();
  control.progress({Phase::Importing, 0, total});
  for (std::size_t i = 0; i < total; ++i) {
    if (control.cancelled()) return false;
    const FoundFile& file = found.files[i];
    const fs::path relative = file.folder / file.name;
    auto read = read_note_file(chosen / relative);
    if (const auto* skipped = std::get_if<SkipReason>(&read)) {
      skips.add(text_of(relative), *skipped);
    } else {
      const ReadFile& note = std::get<ReadFile>(read);
      ++summary.files;
      auto folder = folders.of(file.folder, summary);
      if (!folder) return Error{folder.error()};
      auto added = library.add_note(text_of(file.name.stem()), note.content, note.modified, folder.value(),
                                    text_of(file.name.extension()));
      if (!added) return Error{added.error()};
      ++(added.value() ? summary.notes : summary.duplicates);
    }
    control.progress({Phase::Importing, i + 1, total});
  }
  for (const fs::path& empty : found.empty_folders) {
    if (auto folder = folders.of(empty, summary); !folder) return Error{folder.error()};
  }
  summary.scan_steps = library.scan_steps();

  if (summary.notes > 0) {
    control.progress({Phase::Indexing, 0, summary.notes});
    auto indexed = library.index_added_notes(control);
    if (!indexed) return Error{indexed.error()};
    if (!indexed.value()) return false;
    control.progress({Phase::Indexing, summary.notes, summary.notes});
  }
  if (auto committed = library.commit(); !committed) return Error{committed.error()};
  summary.first_note_id = library.added_notes().first;
  summary.last_note_id = library.added_notes().last;
  return true;
}

}  // namespace

bool is_note_file(const fs::path& path) {
  const std::string extension = ascii_lower(path.extension().string());
  return extension == ".md" || extension == ".markdown" || extension == ".txt";
}

Result<ImportSummary> import_library(database::Connection& connection, const fs::path& chosen,
                                     const JobControl& control, const ImportLimits& limits) {
  std::error_code error;
  if (!fs::is_directory(chosen, error)) {
    return Error{"The chosen folder could not be read: " + (error ? error.message() : "it is not a folder")};
  }
  ImportSummary summary;
  SkipList skips(summary);
  auto found = scan(chosen, control, limits, skips);
  if (!found) return Error{found.error()};
  if (control.cancelled()) {
    summary = ImportSummary{};
    summary.cancelled = true;
    return summary;
  }

  auto committed = write(connection, chosen, found.value(), control, summary, skips);
  // The transaction rolled back unless it committed: nothing was added.
  if (!committed) return Error{committed.error()};
  if (!committed.value()) {
    summary = ImportSummary{};
    summary.cancelled = true;
  }
  return summary;
}

}  // namespace lumra::library
