// lumra_transfer_bench TREE [--old]: imports the folder TREE into a fresh,
// migrated app.db and exports it again, through the host component itself
// (library/library_files.hpp), printing the wall time of each phase and the
// process's peak RSS; then saves 40 notes and undoes the import as the page
// does (its notes to the Trash). With --old it instead files the same notes the way the page
// used to: one INSERT into the note_import view of JSON text, without a time
// budget (so it shows what the budget cut off).
// Trees: node bench/library/import-tree.mjs DIR [collection|large].
//
// lumra_transfer_bench --repeated N [TITLE]: exports N notes of one folder
// that all have the same title ("Untitled Note"), the case that makes every
// file name clash with all the earlier ones.

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/migrations.hpp"
#include "database/query.hpp"
#include "library/library_files.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds of the process so far: on a busy machine the wall time
// depends on the neighbours, this does not.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The old road: every note as JSON in one statement into note_import.
int old_road(lumra::database::Connection& connection, const fs::path& tree) {
  const auto start = Clock::now();
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (!entry.is_regular_file() || !lumra::library::is_note_file(entry.path())) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content{std::istreambuf_iterator<char>(in), {}};
    const fs::path folder = fs::relative(entry.path().parent_path(), tree);
    std::string name;
    for (const auto& part : folder) name += (name.empty() ? "" : " / ") + part.string();
    rows.push_back({{"folder", name == "." ? tree.filename().string() : name},
                    {"title", entry.path().stem().string()},
                    {"content", std::move(content)},
                    {"created", 0}});
  }
  const std::string text = rows.dump();
  std::printf("old road: read and JSON %.2f s (%zu MB of JSON)\n", seconds_since(start), text.size() >> 20);
  const auto insert = Clock::now();
  const lumra::database::HostStatements host(connection);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(connection.handle(),
                     "INSERT INTO note_import (folder, title, content, created) SELECT json_extract(value, '$.folder'), "
                     "json_extract(value, '$.title'), json_extract(value, '$.content'), json_extract(value, '$.created') "
                     "FROM json_each(?1)",
                     -1, &statement, nullptr);
  sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  const int stepped = sqlite3_step(statement);
  sqlite3_finalize(statement);
  std::printf("old road: the one INSERT %.2f s (%s); total %.2f s (cpu %.2f s); peak RSS %ld MB\n",
              seconds_since(insert), stepped == SQLITE_DONE ? "done" : sqlite3_errmsg(connection.handle()),
              seconds_since(start), cpu_seconds(), peak_rss_mb());
  return stepped == SQLITE_DONE ? 0 : 1;
}

// N notes titled `title` in one folder, then their export.
int repeated_titles(lumra::database::Connection& connection, const fs::path& work, long count,
                    const std::string& title) {
  const lumra::database::HostStatements host(connection);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(connection.handle(),
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                     "INSERT INTO note (folder_id, title, content, date_created) SELECT ?2, ?3, 'note ' || i, '2024-01-01 00:00:00' FROM n",
                     -1, &statement, nullptr);
  sqlite3_exec(connection.handle(), "INSERT INTO folders (id, name, date_created) VALUES (1, 'Inbox', '2024-01-01 00:00:00')", nullptr, nullptr, nullptr);
  sqlite3_bind_int64(statement, 1, count);
  sqlite3_bind_int64(statement, 2, 1);
  sqlite3_bind_text(statement, 3, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
  const int stepped = sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (stepped != SQLITE_DONE) {
    std::printf("could not add the notes: %s\n", sqlite3_errmsg(connection.handle()));
    return 1;
  }
  fs::create_directories(work / "out");
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  auto exported = lumra::library::export_library(connection, work / "out", 0);
  if (!exported) {
    std::printf("export failed: %s\n", exported.error().c_str());
    return 1;
  }
  std::printf("export of %zu notes titled \"%s\": %.2f s (cpu %.2f s); peak RSS %ld MB\n", exported->notes,
              title.c_str(), seconds_since(start), cpu_seconds() - cpu_start, peak_rss_mb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::string(argv[1]) == "--repeated" && argc < 3)) {
    std::fprintf(stderr, "usage: lumra_transfer_bench TREE [--old]\n       lumra_transfer_bench --repeated N [TITLE]\n");
    return 2;
  }
  const bool repeated = std::string(argv[1]) == "--repeated";
  const fs::path tree = fs::absolute(argv[1]);
  const bool old = !repeated && argc > 2 && std::string(argv[2]) == "--old";
  char pattern[] = "/tmp/lumra-transfer-bench-XXXXXX";
  const fs::path work = ::mkdtemp(pattern);
  const fs::path file = work / "app.db";
  int status = 0;
  {
    if (!lumra::database::create_database_file(file)) return 1;
    auto connection = lumra::database::Connection::open(file);
    if (!connection) return 1;
    const auto migrations = lumra::app::app_migrations();
    if (!lumra::database::apply_migrations(*connection.value(), migrations)) return 1;

    if (repeated) {
      status = repeated_titles(*connection.value(), work, std::atol(argv[2]), argc > 3 ? argv[3] : "Untitled Note");
    } else if (old) {
      status = old_road(*connection.value(), tree);
    } else {
      auto phase_start = Clock::now();
      double phase_cpu = cpu_seconds();
      std::string phase;  // the wire name of the phase under way
      lumra::library::JobControl control;
      control.progress = [&](const lumra::library::Progress& progress) {
        if (lumra::library::wire_name(progress.phase) == phase) return;
        if (!phase.empty()) {
          std::printf("  %s: %.2f s (cpu %.2f s)\n", phase.c_str(), seconds_since(phase_start), cpu_seconds() - phase_cpu);
        }
        phase_cpu = cpu_seconds();
        phase = lumra::library::wire_name(progress.phase);
        phase_start = Clock::now();
      };
      const auto start = Clock::now();
      auto imported = lumra::library::import_library(*connection.value(), tree, control);
      std::printf("  %s and commit: %.2f s (cpu %.2f s)\n", phase.c_str(), seconds_since(phase_start),
                  cpu_seconds() - phase_cpu);
      const double import_cpu = cpu_seconds();
      if (!imported) {
        std::printf("import failed: %s\n", imported.error().c_str());
        status = 1;
      } else {
        std::printf("import: %zu notes, %zu folders in %.2f s (cpu %.2f s); peak RSS %ld MB; app.db %ju MB\n",
                    imported->notes, imported->folders, seconds_since(start), import_cpu, peak_rss_mb(),
                    static_cast<std::uintmax_t>(fs::file_size(file) >> 20));
        fs::create_directories(work / "out");
        const auto exporting = Clock::now();
        auto exported = lumra::library::export_library(*connection.value(), work / "out", 0);
        if (!exported) {
          std::printf("export failed: %s\n", exported.error().c_str());
          status = 1;
        } else {
          std::printf("export: %zu notes, %zu folders in %.2f s; peak RSS %ld MB\n", exported->notes, exported->folders,
                      seconds_since(exporting), peak_rss_mb());
        }
        if (imported->notes > 0) {
          // A connection as the page's, under its checks and time budget.
          auto page = lumra::database::Connection::open(file);
          if (!page) {
            std::printf("could not open a page connection: %s\n", page.error().c_str());
            std::exit(1);
          }
          // Saves right after the import, as the page makes them: the
          // search index's merges must leave each well within the budget.
          double slowest_save = 0;
          for (int i = 0; i < 40; ++i) {
            const auto saving = Clock::now();
            auto saved = lumra::database::execute_query(
                *page.value(), "UPDATE note SET content = content || ' edited', change_reason = NULL WHERE id = $1",
                nlohmann::json::array({imported->first_note_id + (i * 997) % static_cast<std::int64_t>(imported->notes)}));
            if (!saved) std::printf("save %d after the import failed: %s\n", i, saved.error().c_str());
            slowest_save = std::max(slowest_save, seconds_since(saving));
          }
          std::printf("40 saves after the import: the slowest %.3f s\n", slowest_save);
          // The undo of the import, as the page sends it: one statement
          // moving every note of the range to the Trash.
          const auto undoing = Clock::now();
          const double undo_cpu = cpu_seconds();
          auto undone = lumra::database::execute_query(
              *page.value(), "DELETE FROM note WHERE id BETWEEN $1 AND $2",
              nlohmann::json::array({imported->first_note_id, imported->last_note_id}));
          std::printf("undo (the page's delete of the import's notes): %s in %.2f s (cpu %.2f s)\n",
                      undone ? (std::to_string(undone->rows_affected) + " notes").c_str() : undone.error().c_str(),
                      seconds_since(undoing), cpu_seconds() - undo_cpu);
          if (!undone) {
            // The same as one statement per kUndoChunk ids (LUMRA_UNDO_CHUNK,
            // 2,000 by default); the slowest one says how much room is left.
            const char* chunk_size = std::getenv("LUMRA_UNDO_CHUNK");
            const std::int64_t kUndoChunk = chunk_size != nullptr ? std::atoll(chunk_size) : 2000;
            const auto chunked = Clock::now();
            const double chunked_cpu = cpu_seconds();
            double slowest = 0;
            std::uint64_t moved = 0;
            for (std::int64_t from = imported->first_note_id; from <= imported->last_note_id; from += kUndoChunk) {
              const auto chunk = Clock::now();
              auto part = lumra::database::execute_query(
                  *page.value(), "DELETE FROM note WHERE id BETWEEN $1 AND $2",
                  nlohmann::json::array({from, std::min(from + kUndoChunk - 1, imported->last_note_id)}));
              if (!part) {
                std::printf("undo in parts failed after %ju notes in %.2f s: %s\n", static_cast<std::uintmax_t>(moved),
                            seconds_since(chunked), part.error().c_str());
                status = 1;
                break;
              }
              moved += part->rows_affected;
              slowest = std::max(slowest, seconds_since(chunk));
              if (moved <= 3 * static_cast<std::uint64_t>(kUndoChunk)) {
                std::printf("  part of %ju notes: %.2f s\n", static_cast<std::uintmax_t>(part->rows_affected),
                            seconds_since(chunk));
              }
            }
            std::printf("undo in statements of %lld ids: %ju notes in %.2f s (cpu %.2f s), the slowest %.2f s\n",
                        static_cast<long long>(kUndoChunk), static_cast<std::uintmax_t>(moved), seconds_since(chunked),
                        cpu_seconds() - chunked_cpu, slowest);
          }
        }
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}
