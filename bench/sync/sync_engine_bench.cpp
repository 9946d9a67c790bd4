// lumra_sync_engine_bench [--large]: the sync folder's engine on a fresh
// app.db and folder in a temporary directory, through the engine itself
// (sync/sync_worker.hpp, sync/sync_engine.hpp), printing:
//   - the first fill of 10,000 notes (100,000 with --large): wall time;
//   - the reconcile at start of as many unchanged files (stat data only),
//     wall and CPU time, and the page's panel query meanwhile beside idle;
//   - save to file on disk through the engine's thread: median and slowest
//     of 200 saves;
//   - echoes over 10,000 saves: changes the engine took in (must be 0).
// On a loaded machine wall times depend on the neighbours; CPU times less.

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/migrations.hpp"
#include "sync/identity_line.hpp"
#include "sync/sync_engine.hpp"
#include "sync/sync_worker.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumra;

namespace {

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Returns the CPU time of all of this process's threads, in ms. The reconcile phase reads it so
// its CPU figure covers both the worker thread and the panel thread.
double cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Exits the process on any SQL error, so every later step can assume each earlier statement took
// effect.
void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), error);
    sqlite3_free(error);
    std::exit(1);
  }
}

// Exits the process if the open fails, so callers always get a usable connection that they own.
std::unique_ptr<database::Connection> open_library(const fs::path& file) {
  auto connection = database::Connection::open(file);
  if (!connection) {
    std::fprintf(stderr, "open: %s\n", connection.error().c_str());
    std::exit(1);
  }
  return std::move(connection.value());
}

// The panel's read of every note at start, on the page's handle.
double panel_query_ms(sqlite3* page) {
  const auto start = Clock::now();
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(page, "SELECT id, title, folder_id FROM note ORDER BY folder_id, date_created", -1, &statement, nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW) {
  }
  sqlite3_finalize(statement);
  return ms_since(start);
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool large = argc > 1 && std::strcmp(argv[1], "--large") == 0;
  const int notes = large ? 100'000 : 10'000;
  char pattern[] = "/tmp/lumra-sync-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const fs::path data = root / "data";
  const fs::path folder = root / "sync";
  fs::create_directories(data);
  fs::create_directories(folder);
  const fs::path file = data / "app.db";
  (void)database::create_database_file(file);
  {
    auto connection = open_library(file);
    auto migrations = app::app_migrations();
    if (auto migrated = database::apply_migrations(*connection, migrations); !migrated) return 1;
  }
  sqlite3* page = nullptr;
  // A plain sqlite3 handle plays the part of the page's connection in every phase that follows.
  // The busy timeout makes it wait up to 5 s for a lock held by the engine rather than fail at
  // once with SQLITE_BUSY.
  sqlite3_open(file.c_str(), &page);
  sqlite3_busy_timeout(page, 5000);
  // One transaction around all the inserts, so the folders and notes are committed together.
  exec(page, "BEGIN");
  for (int f = 0; f < 100; ++f) {
    exec(page, "INSERT INTO folders (name, date_created) VALUES ('folder " + std::to_string(f) + "', datetime('now'))");
  }
  // Each note gets a heading line, then the character 'x' repeated 1,500 times (SQLite's printf
  // repeats a %c by its precision), then a newline. 1 + i % 100 spreads the notes over folder ids
  // 1 to 100; for example, note 100 goes to folder id 1.
  exec(page,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(notes) +
           ") INSERT INTO note (title, content, date_created, folder_id) "
           "SELECT 'Note ' || i, '# Note ' || i || char(10) || printf('%.*c', 1500, 'x') || char(10), datetime('now'), "
           "1 + i % 100 FROM n");
  exec(page, "COMMIT");
  std::printf("library: %d notes of about 1.5 KB in 100 folders (%s)\n", notes, root.c_str());

  // First fill.
  {
    auto connection = open_library(file);
    database::HostStatements host(*connection);
    sync::SyncWorker worker(*connection, data, {});
    const auto start = Clock::now();
    const double cpu = cpu_ms();
    // choose starts the first fill of the empty folder.
    if (auto chosen = worker.choose(folder); !chosen) return 1;
    // Keeps stepping while step still reports work or the state still reads "filling"; the loop
    // stops only once both are false.
    while (worker.step(Clock::now()) || worker.status()["state"] == "filling") {
    }
    // The rate is notes divided by seconds; for example, 10,000 notes in 2,500 ms gives 4,000
    // notes/s.
    std::printf("first fill of %d notes: %.0f ms wall, %.0f ms CPU (%.0f notes/s)\n", notes, ms_since(start),
                cpu_ms() - cpu, notes / (ms_since(start) / 1000));
  }

  // Reconcile at start of the unchanged folder, and the panel's query
  // meanwhile beside idle.
  {
    std::vector<double> idle;
    // Five idle runs taken before the worker exists; after sorting, idle[2] is their median.
    for (int i = 0; i < 5; ++i) idle.push_back(panel_query_ms(page));
    auto connection = open_library(file);
    database::HostStatements host(*connection);
    sync::SyncWorker worker(*connection, data, {});
    // Atomic because the panel thread reads it while the main thread sets it.
    std::atomic<bool> done = false;
    std::vector<double> busy;
    // Only the panel thread uses page and writes busy during this phase; busy is read only after
    // the join.
    std::thread panel([&] {
      while (!done) busy.push_back(panel_query_ms(page));
    });
    const auto start = Clock::now();
    const double cpu = cpu_ms();
    (void)worker.open();
    worker.step(Clock::now());
    const double wall = ms_since(start);
    const double used = cpu_ms() - cpu;
    // The flag is set only after the timings are taken, so the busy runs overlap the whole
    // reconcile.
    done = true;
    panel.join();
    std::sort(idle.begin(), idle.end());
    std::sort(busy.begin(), busy.end());
    std::printf("reconcile at start of %d unchanged files: %.0f ms wall, %.0f ms CPU (both threads)\n", notes, wall, used);
    std::printf("panel query (%d notes): idle median %.1f ms; during the reconcile median %.1f ms over %zu runs\n", notes,
                idle[idle.size() / 2], busy.empty() ? 0.0 : busy[busy.size() / 2], busy.size());
  }

  // Save to disk, and echoes, through the engine's thread.
  {
    // Counts calls to notes_changed. It is atomic because the engine makes those calls from its
    // own thread.
    std::atomic<int> incoming = 0;
    sync::SyncListener listener;
    listener.notes_changed = [&](const nlohmann::json&) { ++incoming; };
    // The engine gets a factory, so it opens its own connection to the same file.
    sync::SyncEngine engine([&]() -> Result<std::unique_ptr<database::Connection>> { return open_library(file); },
                            data, listener);
    engine.start();
    while (engine.status()["state"] != "watching") std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const fs::path note_file = folder / "folder 1" / "Note 1.md";
    std::vector<double> latency;
    for (int i = 0; i < 200; ++i) {
      const std::string text = "# Note 1\nsave " + std::to_string(i) + "\n";
      const auto start = Clock::now();
      // Each save is a committed UPDATE on the page handle; the engine has to notice it and write
      // the file.
      exec(page, "UPDATE note SET content = '" + text + "' WHERE id = 1");
      // Compares the file's text with the identity line taken off, so the engine's added line does
      // not block the match. The latency runs from the UPDATE to the matching file content.
      while (sync::without_identity(read_all(note_file)).content != text) {
        // A save that does not reach the file within 10 s ends the benchmark with status 1.
        if (ms_since(start) > 10'000) {
          std::fprintf(stderr, "save %d never reached the file\n", i);
          return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      latency.push_back(ms_since(start));
    }
    std::sort(latency.begin(), latency.end());
    // After sorting, the middle entry is the median and the last is the slowest of the 200.
    std::printf("save to file on disk: median %.1f ms, slowest %.1f ms over %zu saves\n", latency[latency.size() / 2],
                latency.back(), latency.size());

    const auto start = Clock::now();
    for (int i = 0; i < 10'000; ++i) {
      // Cycles over note ids 2 to 51, so each of those 50 notes gets 200 saves.
      exec(page, "UPDATE note SET content = '# Note " + std::to_string(2 + i % 50) + "\nsave " + std::to_string(i) +
                     "\n' WHERE id = " + std::to_string(2 + i % 50));
    }
    exec(page, "INSERT INTO folders (name, date_created) VALUES ('marker', datetime('now'))");
    // Polls every 20 ms until sync_outbox is empty, with no time limit.
    while (true) {
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(page, "SELECT count(*) FROM sync_outbox", -1, &statement, nullptr);
      sqlite3_step(statement);
      const int left = sqlite3_column_int(statement, 0);
      sqlite3_finalize(statement);
      if (left == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the settle time of any echo
    std::printf("echoes over 10,000 saves of 50 notes: %d changes taken in (%.0f ms until all written)\n",
                incoming.load(), ms_since(start));
    // The engine is joined before page is closed and the folder is removed.
    engine.join();
  }
  sqlite3_close(page);
  std::error_code ignored;
  // Takes an error_code so that a failed removal does not throw at exit.
  fs::remove_all(root, ignored);
  return 0;
}
