// Import: the note files below a chosen folder into app.db, in one
// transaction. First the tree is looked through (names and sizes only, so
// that a folder too large is refused before anything is written and the
// progress has a total); then each file is read and written in turn, so
// memory holds one file at a time whatever the import's size. Entries are
// taken as they are on disk (symlink_status); links are reported, never
// followed, and each file is opened with O_NOFOLLOW so that one swapped for a
// link meanwhile is refused too.
//
// The search index: while the transaction holds a row in
// note_search_deferred, the insert trigger leaves new notes out of the index,
// and one INSERT ... SELECT indexes them all at the end. FTS5 then tokenizes
// in one pass with a larger buffer of pending terms (its "hashsize", put back
// before the commit), which writes far fewer index segments to merge.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "database/connection.hpp"
#include "database/transaction.hpp"
#include "library/file_handle.hpp"
#include "library/library_files.hpp"
#include "library/library_sql.hpp"

namespace lumra::library {
namespace fs = std::filesystem;
namespace {

// FTS5's buffer of pending index terms during the import's indexing, and the
// size it has otherwise (FTS5's default) when none was configured.
constexpr std::int64_t kImportHashBytes = 256 * 1024 * 1024;
constexpr std::int64_t kDefaultHashBytes = 1024 * 1024;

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
  void add(std::string path, std::string reason) {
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
      skips.add(text_of(relative.empty() ? fs::path(".") : relative), "unreadable");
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
        skips.add(text_of(inner), "unreadable");
        error.clear();
      } else if (fs::is_symlink(status)) {
        if (is_note_file(name)) skips.add(text_of(inner), "link");
      } else if (fs::is_directory(status)) {
        if (is_hidden(name)) {
          skips.add(text_of(inner), "hidden");
        } else {
          folders.push_back(inner);
        }
      } else if (is_note_file(name)) {
        if (is_hidden(name)) {
          skips.add(text_of(inner), "hidden");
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
    if (seen % 1024 == 0) control.progress({"scanning", found.files.size(), 0});
  }
  control.progress({"scanning", found.files.size(), 0});
  return found;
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

// The import's statements and the folders it has resolved, by path.
class Writer {
 public:
  static Result<Writer> prepare(database::Connection& connection, std::string top) {
    Writer writer(std::move(top));
    auto find_folder = Sql::prepare(connection, "SELECT id FROM folders WHERE name = ?1");
    auto add_folder = Sql::prepare(
        connection, "INSERT INTO folders (name, date_created, parent_id) VALUES (?1, datetime('now'), ?2)");
    // The duplicate check looks up the folder's notes of that title by index,
    // so a folder of 10,000 notes costs what a folder of ten does.
    auto add_note = Sql::prepare(
        connection,
        "INSERT INTO note (title, content, date_created, folder_id, file_extension) "
        "SELECT ?1, ?2, datetime(?3, 'unixepoch'), ?4, ?5 "
        "WHERE NOT EXISTS (SELECT 1 FROM note INDEXED BY note_by_title "
        "                  WHERE folder_id = ?4 AND title = ?1 AND content = ?2)");
    if (!find_folder) return Error{find_folder.error()};
    if (!add_folder) return Error{add_folder.error()};
    if (!add_note) return Error{add_note.error()};
    writer.find_folder_.emplace(std::move(find_folder.value()));
    writer.add_folder_.emplace(std::move(add_folder.value()));
    writer.add_note_.emplace(std::move(add_note.value()));
    writer.db_ = connection.handle();
    return writer;
  }

  // The id of the folder for files in `relative`, made (with its parents)
  // when missing.
  Result<std::int64_t> folder(const fs::path& relative, ImportSummary& summary) {
    std::string name;
    std::optional<std::int64_t> parent;
    if (relative.empty()) return resolve(top_, std::nullopt, summary);
    for (const auto& part : relative) {
      if (!name.empty()) name += '/';
      name += text_of(part);
      auto id = resolve(name, parent, summary);
      if (!id) return id;
      parent = id.value();
    }
    return parent.value();
  }

  // Adds the note unless the folder holds it already; whether it was added.
  Result<bool> note(std::string_view title, std::string_view content, std::int64_t created, std::int64_t folder,
                    std::string_view extension) {
    Sql& add = *add_note_;
    add.bind(1, title).bind(2, content).bind(3, created).bind(4, folder);
    if (extension == ".md") {
      add.bind_null(5);
    } else {
      add.bind(5, extension);
    }
    auto ran = add.run();
    add.reset();
    if (!ran) return Error{ran.error()};
    return sqlite3_changes(db_) > 0;
  }

  std::int64_t scan_steps() const {
    return find_folder_->scan_steps() + add_folder_->scan_steps() + add_note_->scan_steps();
  }

 private:
  explicit Writer(std::string top) : top_(std::move(top)) {}

  Result<std::int64_t> resolve(const std::string& name, std::optional<std::int64_t> parent, ImportSummary& summary) {
    if (const auto known = ids_.find(name); known != ids_.end()) return known->second;
    Sql& find = *find_folder_;
    find.bind(1, name);
    auto row = find.step();
    const std::int64_t existing = row && row.value() ? find.integer(0) : 0;
    find.reset();
    if (!row) return Error{row.error()};
    if (existing != 0) return ids_[name] = existing;
    Sql& add = *add_folder_;
    add.bind(1, name);
    if (parent) {
      add.bind(2, *parent);
    } else {
      add.bind_null(2);
    }
    auto ran = add.run();
    add.reset();
    if (!ran) return Error{ran.error()};
    ++summary.folders;
    return ids_[name] = sqlite3_last_insert_rowid(db_);
  }

  std::string top_;
  sqlite3* db_ = nullptr;
  std::optional<Sql> find_folder_;
  std::optional<Sql> add_folder_;
  std::optional<Sql> add_note_;
  std::map<std::string, std::int64_t> ids_;
};

Result<std::int64_t> single_integer(database::Connection& connection, std::string_view text) {
  auto query = Sql::prepare(connection, text);
  if (!query) return Error{query.error()};
  auto row = query->step();
  if (!row) return Error{row.error()};
  return row.value() ? query->integer(0) : 0;
}

Result<void> set_hash_size(database::Connection& connection, std::int64_t bytes) {
  return run_sql(connection,
                 "INSERT INTO note_search (note_search, rank) VALUES ('hashsize', " + std::to_string(bytes) + ")");
}

// Stops the statement running on the connection once the job is cancelled.
int stop_when_cancelled(void* control) noexcept { return static_cast<const JobControl*>(control)->cancelled() ? 1 : 0; }

std::string top_name(const fs::path& chosen) {
  fs::path top_path = chosen.lexically_normal();
  if (!top_path.has_filename()) top_path = top_path.parent_path();
  return top_path.has_filename() ? text_of(top_path.filename()) : "Import";
}

// Whether it committed: false when cancelled (rolled back).
Result<bool> write(database::Connection& connection, const fs::path& chosen, const Scan& found,
                   const JobControl& control, ImportSummary& summary, SkipList& skips) {
  auto transaction = database::Transaction::begin(connection);
  if (!transaction) return Error{transaction.error()};
  const auto failed = [](const Result<void>& step) { return Error{step.error()}; };
  if (auto marked = run_sql(connection, "INSERT INTO note_search_deferred (id) VALUES (1)"); !marked) return failed(marked);
  auto last_before = single_integer(connection, "SELECT coalesce(max(id), 0) FROM note");
  if (!last_before) return Error{last_before.error()};
  auto writer = Writer::prepare(connection, top_name(chosen));
  if (!writer) return Error{writer.error()};

  const std::size_t total = found.files.size();
  control.progress({"importing", 0, total});
  for (std::size_t i = 0; i < total; ++i) {
    if (control.cancelled()) return false;
    const FoundFile& file = found.files[i];
    const fs::path relative = file.folder / file.name;
    auto read = read_note_file(chosen / relative);
    if (!read) {
      skips.add(text_of(relative), read.error());
    } else {
      ++summary.files;
      auto folder = writer->folder(file.folder, summary);
      if (!folder) return Error{folder.error()};
      auto added = writer->note(text_of(file.name.stem()), read->content, read->modified, folder.value(),
                                text_of(file.name.extension()));
      if (!added) return Error{added.error()};
      ++(added.value() ? summary.notes : summary.duplicates);
    }
    control.progress({"importing", i + 1, total});
  }
  for (const fs::path& empty : found.empty_folders) {
    if (auto folder = writer->folder(empty, summary); !folder) return Error{folder.error()};
  }
  summary.scan_steps = writer->scan_steps();

  if (summary.notes > 0) {
    control.progress({"indexing", 0, summary.notes});
    auto hash_size = single_integer(connection, "SELECT v FROM note_search_config WHERE k = 'hashsize'");
    if (!hash_size) return Error{hash_size.error()};
    if (auto set = set_hash_size(connection, kImportHashBytes); !set) return failed(set);
    sqlite3_progress_handler(connection.handle(), 10'000, &stop_when_cancelled, const_cast<JobControl*>(&control));
    auto indexed = run_sql(connection, "INSERT INTO note_search (rowid, title, content) "
                                       "SELECT id, title, content FROM note WHERE id > " +
                                           std::to_string(last_before.value()));
    sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
    if (control.cancelled()) return false;
    if (!indexed) return failed(indexed);
    if (auto put_back = set_hash_size(connection, hash_size.value() > 0 ? hash_size.value() : kDefaultHashBytes);
        !put_back) {
      return failed(put_back);
    }
    control.progress({"indexing", summary.notes, summary.notes});
  }
  if (auto unmarked = run_sql(connection, "DELETE FROM note_search_deferred"); !unmarked) return failed(unmarked);
  if (auto committed = transaction->commit(); !committed) return failed(committed);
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

  // The host's own statements: neither the page's checks nor its time
  // budget apply; the page's writes wait for this transaction to end.
  const database::HostStatements host(connection);
  const database::LongWrite long_write;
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
