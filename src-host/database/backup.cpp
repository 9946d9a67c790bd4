#include "database/backup.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "core/private_files.hpp"
#include "database/connection.hpp"
#include "database/errors.hpp"
#include "database/statement.hpp"

namespace lumra::database {
namespace fs = std::filesystem;
namespace {

std::string copy_failed(std::string_view reason) {
  return "the database was not migrated: its copy before the migration could not be written: " + std::string(reason);
}

// The copies of `file_name` in `folder`, newest (highest version) first.
std::vector<fs::path> copies_of(const fs::path& folder, const std::string& file_name) {
  const std::string prefix = file_name + ".before-";
  std::vector<std::pair<std::int64_t, fs::path>> found;
  std::error_code error;
  // An error from opening or advancing the listing ends the scan quietly; whatever was found so
  // far is still returned.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !it->is_regular_file(error)) continue;
    const std::string version = name.substr(prefix.size());
    // Only an all-digit suffix counts, so "app.db.before-3.partial" is skipped and never pruned as
    // a copy.
    if (version.empty() || !std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    found.emplace_back(std::stoll(version), it->path());
  }
  // Sorted numerically, so version 10 ranks above 9, which a sort by name would reverse.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<fs::path> paths;
  for (auto& [version, path] : found) paths.push_back(std::move(path));
  return paths;
}

}  // namespace

Result<bool> holds_data(Connection& connection) {
  const std::string sql = "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND name <> '" +
                          std::string(kBookkeepingTable) + "'";
  auto count = Statement::prepare(connection.handle(), sql);
  if (!count) return Error{count.error()};
  if (sqlite3_step(count->get()) != SQLITE_ROW) return Error{last_error(connection.handle())};
  return sqlite3_column_int64(count->get(), 0) > 0;
}

Result<void> copy_before_migration(Connection& connection, std::int64_t version) {
  const char* name = sqlite3_db_filename(connection.handle(), "main");
  // A missing or empty file name means an in-memory or temporary database, which has no file to
  // copy.
  if (name == nullptr || *name == '\0') return {};
  const fs::path file(name);
  const fs::path folder = backup_folder(file.parent_path());
  const std::string file_name = file.filename().string();
  const fs::path target = folder / (file_name + ".before-" + std::to_string(version));
  const fs::path partial = folder / (file_name + ".before-" + std::to_string(version) + ".partial");

  // The copies are the user's notes too: theirs alone, like the database.
  if (auto made = make_private_folder(folder); !made) return Error{copy_failed(made.error())};
  std::error_code error;
  // A partial left by an interrupted attempt is removed so make_private_file starts afresh.
  fs::remove(partial, error);
  if (auto made = make_private_file(partial); !made) return Error{copy_failed(made.error())};

  sqlite3* copy = nullptr;
  int code = sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
  if (code == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", connection.handle(), "main");
    if (backup == nullptr) {
      code = sqlite3_errcode(copy);
    } else {
      code = sqlite3_backup_step(backup, -1);
      const int finished = sqlite3_backup_finish(backup);
      // A step that finished keeps finish's code; a failed step keeps its own code, which finish
      // would otherwise hide.
      code = code == SQLITE_DONE ? finished : code;
    }
  }
  // One self-contained file, whatever journal the original keeps.
  if (code == SQLITE_OK) code = sqlite3_exec(copy, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  const std::string reason = code == SQLITE_OK ? "" : std::string(sqlite3_errstr(code));
  // A failed close only counts when everything before it succeeded; the reason is then left empty,
  // giving the "could not be closed" text below.
  if (sqlite3_close(copy) != SQLITE_OK && code == SQLITE_OK) code = SQLITE_ERROR;
  if (code != SQLITE_OK) {
    fs::remove(partial, error);
    return Error{copy_failed(partial.string() + ": " + (reason.empty() ? "it could not be closed" : reason))};
  }
  fs::rename(partial, target, error);
  if (error) {
    fs::remove(partial, error);
    return Error{copy_failed(target.string() + ": " + error.message())};
  }

  const auto copies = copies_of(folder, file_name);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (i < kKeptBackups) {
      mend_private_file(copies[i]);
    } else {
      fs::remove(copies[i], error);
    }
  }
  return {};
}

}  // namespace lumra::database
