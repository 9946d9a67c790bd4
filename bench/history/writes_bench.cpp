// What keeping every version costs the page's writes, on real app.db files
// through the real connection code and the page's own statements (under the
// page's checks and its statement time budget):
//
// lumra_history_writes_bench delete [NOTES] [BYTES] [ROUNDS]
//   Deletes a folder of NOTES notes (10,000) of about BYTES bytes (2,000)
//   each, the Trash taking them, from a copy of one filled file per run. Beside
//   it, interleaved, the same delete with the search index emptied in the
//   delete itself (before that work went to the background) and without the
//   history's triggers (the schema before versions were kept), so that the
//   difference says where the time goes.
//
// lumra_history_writes_bench save [BYTES] [SAVES]
//   Saves a note of BYTES bytes (1 MB) SAVES times (30) on app.db at the
//   tenth migration (before versions were kept: in a file made as before,
//   without incremental auto-vacuum, and in one made now) and at the last,
//   taking turns.
//
// Each figure is the wall time and the thread's CPU time (which the
// neighbours on a busy machine do not lengthen); the load average is printed
// with them.

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/migrations.hpp"
#include "database/query.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr std::string_view kDeleteFolder = "DELETE FROM folders WHERE id = $1";
// The page's save, before and since versions are kept.
constexpr std::string_view kSave = "UPDATE note SET content = $1 WHERE id = $2";

double thread_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

Timing timed(const std::function<void()>& work) {
  const auto start = Clock::now();
  const double cpu = thread_cpu_seconds();
  work();
  return {std::chrono::duration<double>(Clock::now() - start).count(), thread_cpu_seconds() - cpu};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

std::unique_ptr<lumra::database::Connection> open_migrated(const fs::path& file, std::size_t migrations) {
  if (!fs::exists(file) && !lumra::database::create_database_file(file)) fail("cannot create " + file.string());
  auto opened = lumra::database::Connection::open(file);
  if (!opened) fail(opened.error());
  auto all = lumra::app::app_migrations();
  all.resize(std::min(all.size(), migrations));
  if (!lumra::database::apply_migrations(*opened.value(), all)) fail("migrations failed");
  return std::move(opened.value());
}

void host_sql(lumra::database::Connection& connection, const std::string& sql) {
  const lumra::database::HostStatements host(connection);
  char* error = nullptr;
  if (sqlite3_exec(connection.handle(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error != nullptr ? error : "?";
    sqlite3_free(error);
    fail(text + " in " + sql.substr(0, 200));
  }
}

void page_sql(lumra::database::Connection& connection, std::string_view sql, const json& values) {
  auto ran = lumra::database::execute_query(connection, sql, values);
  if (!ran) fail(std::string(sql) + ": " + ran.error());
  if (ran->rows_affected == 0) fail(std::string(sql) + ": changed nothing");
}

// A note of about `bytes` bytes of Markdown prose and code, different from
// note to note (a fixed-seed generator, so that runs compare).
std::string note_text(int number, int bytes) {
  static const char* const words[] = {
      "the", "a", "install", "configure", "option", "value", "module", "package", "import", "export", "function",
      "return", "const", "await", "async", "error", "warning", "build", "test", "run", "release", "fix", "feature",
      "change", "update", "breaking", "deprecated", "support", "node", "browser", "typescript", "types", "plugin",
      "config", "default", "path", "file", "folder", "cache", "server", "client", "request", "response"};
  std::uint32_t seed = 0x2545f491u ^ static_cast<std::uint32_t>(number * 2654435761u);
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  std::string text = "# Note " + std::to_string(number) + "\n\n";
  while (static_cast<int>(text.size()) < bytes) {
    const std::uint32_t kind = next() % 10;
    if (kind == 0) {
      text += "```js\nconst value" + std::to_string(next() % 1000) + " = require('" + words[next() % 43] + "');\n```\n";
    } else {
      for (int i = 0; i < 12; ++i) text += std::string(words[next() % 43]) + (i == 11 ? ".\n" : " ");
    }
  }
  return text;
}

// Notes numbered `first` to `last` into `folder`; the id of the last.
std::int64_t add_notes(lumra::database::Connection& connection, int folder, int first, int last, int bytes,
               const char* reason) {
  const lumra::database::HostStatements host(connection);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(connection.handle(),
                     reason != nullptr ? "INSERT INTO note (title, content, date_created, folder_id, change_reason) "
                                         "VALUES (?1, ?2, datetime('now'), ?3, ?4)"
                                       : "INSERT INTO note (title, content, date_created, folder_id) "
                                         "VALUES (?1, ?2, datetime('now'), ?3)",
                     -1, &insert, nullptr);
  for (int number = first; number <= last; ++number) {
    const std::string title = "Note " + std::to_string(number);
    const std::string text = note_text(number, bytes);
    sqlite3_bind_text(insert, 1, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, folder);
    if (reason != nullptr) sqlite3_bind_text(insert, 4, reason, -1, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) fail(sqlite3_errmsg(connection.handle()));
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  return sqlite3_last_insert_rowid(connection.handle());
}

int delete_folder(int notes, int bytes, int rounds) {
  char pattern[] = "/tmp/lumra-history-bench-XXXXXX";
  const fs::path work = ::mkdtemp(pattern);
  const fs::path filled = work / "filled.db";
  {
    auto connection = open_migrated(filled, 1000);
    host_sql(*connection,
             "BEGIN; INSERT INTO folders (id, name, date_created) VALUES (1, 'big', datetime('now')), "
             "(2, 'other', datetime('now'));");
    add_notes(*connection, 1, 1, notes, bytes, "imported");
    add_notes(*connection, 2, notes + 1, notes + 1000, bytes, "created");
    host_sql(*connection, "COMMIT");
    // Some history, as a library in use has.
    host_sql(*connection, "UPDATE note SET content = content || ' edited' WHERE id % 10 = 0");
    host_sql(*connection, "PRAGMA wal_checkpoint(TRUNCATE)");
  }
  std::printf("delete a folder of %d notes of %d bytes (%ju MB file); load %s\n", notes, bytes,
              static_cast<std::uintmax_t>(fs::file_size(filled) >> 20), load_average().c_str());

  struct Variant {
    const char* name;
    const char* change;  // applied to the copy before the delete
  };
  const Variant variants[] = {
      {"as shipped (Trash and versions)", ""},
      // The search index's words taken out in the delete itself, as before
      // the twelfth migration left that to the background.
      {"with the search index emptied at once",
       "DROP TRIGGER note_search_after_delete;"
       "CREATE TRIGGER note_search_after_delete AFTER DELETE ON note BEGIN "
       "INSERT INTO note_search (note_search, rowid, title, content) VALUES ('delete', old.id, old.title, old.content); END;"},
      {"without the history's triggers (tenth migration)",
       "DROP TRIGGER folder_notes_to_trash; DROP TRIGGER note_version_before_delete;"},
      {"with the search index's term buffer at 64 MB",
       "INSERT INTO note_search (note_search, rank) VALUES ('hashsize', 67108864);"},
      {"with the notes deleted in id order",
       "DROP TRIGGER folder_notes_to_trash;"
       "CREATE TRIGGER folder_notes_to_trash BEFORE DELETE ON folders BEGIN "
       "DELETE FROM note WHERE id IN (SELECT id FROM note WHERE folder_id = old.id); END;"},
  };
  std::map<std::string, std::vector<Timing>> timings;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& variant : variants) {
      const fs::path copy = work / "copy.db";
      fs::copy_file(filled, copy, fs::copy_options::overwrite_existing);
      auto connection = open_migrated(copy, 1000);
      if (*variant.change != '\0') host_sql(*connection, variant.change);
      // Warm the cache as a running app has it.
      host_sql(*connection, "SELECT count(*), sum(length(content)) FROM note");
      const Timing timing = timed([&] { page_sql(*connection, kDeleteFolder, json::array({1})); });
      timings[variant.name].push_back(timing);
      std::printf("  %-50s %.3f s (cpu %.3f s)\n", variant.name, timing.wall, timing.cpu);
      connection.reset();
      fs::remove(copy);
      fs::remove(work / "copy.db-wal");
      fs::remove(work / "copy.db-shm");
    }
  }
  std::printf("medians of %d rounds; load %s\n", rounds, load_average().c_str());
  for (const auto& variant : variants) {
    std::vector<double> wall, cpu;
    for (const auto& timing : timings[variant.name]) {
      wall.push_back(timing.wall);
      cpu.push_back(timing.cpu);
    }
    std::printf("  %-50s %.3f s (cpu %.3f s)\n", variant.name, median(wall), median(cpu));
  }
  fs::remove_all(work);
  return 0;
}

int save(int bytes, int saves) {
  char pattern[] = "/tmp/lumra-history-bench-XXXXXX";
  const fs::path work = ::mkdtemp(pattern);
  struct Library {
    const char* name;
    std::size_t migrations;
    bool made_before_auto_vacuum;  // a file made before incremental auto-vacuum was chosen
    std::string_view statement;
    std::unique_ptr<lumra::database::Connection> connection;
    std::vector<double> wall, cpu;
    std::int64_t note = 0;
  };
  Library libraries[] = {{"tenth migration, older file (before)", 10, true, kSave, nullptr, {}, {}},
                         {"tenth migration (no versions)", 10, false, kSave, nullptr, {}, {}},
                         {"every migration (versions kept)", 1000, false, kSave, nullptr, {}, {}}};
  int made = 0;
  for (auto& library : libraries) {
    const fs::path file = work / (std::to_string(made++) + ".db");
    if (library.made_before_auto_vacuum) {
      sqlite3* db = nullptr;
      sqlite3_open(file.c_str(), &db);
      sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    library.connection = open_migrated(file, library.migrations);
    host_sql(*library.connection, "INSERT INTO folders (id, name, date_created) VALUES (1, 'f', datetime('now'))");
    add_notes(*library.connection, 1, 1, 100, 2000, nullptr);
    library.note = add_notes(*library.connection, 1, 1000, 1000, bytes, nullptr);
  }
  std::printf("save a note of %d bytes %d times; load %s\n", bytes, saves, load_average().c_str());
  // The note, changed at a different place each save.
  std::string text = note_text(1000, bytes);
  for (int i = 0; i < saves; ++i) {
    const std::string mark = "edit " + std::to_string(i);
    text.replace(static_cast<std::size_t>(i) * 997 % (text.size() - 32), mark.size(), mark);
    for (auto& library : libraries) {
      const Timing timing = timed([&] { page_sql(*library.connection, library.statement, json::array({text, library.note})); });
      library.wall.push_back(timing.wall);
      library.cpu.push_back(timing.cpu);
    }
  }
  for (auto& library : libraries) {
    std::printf("  %-38s median %.1f ms (cpu %.1f ms)\n", library.name, 1000 * median(library.wall),
                1000 * median(library.cpu));
  }
  std::printf("load %s\n", load_average().c_str());
  for (auto& library : libraries) library.connection.reset();
  fs::remove_all(work);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, into a log too
  const std::string mode = argc > 1 ? argv[1] : "";
  const auto number = [&](int index, int otherwise) { return argc > index ? std::atoi(argv[index]) : otherwise; };
  if (mode == "delete") return delete_folder(number(2, 10'000), number(3, 2'000), number(4, 5));
  if (mode == "save") return save(number(2, 1'000'000), number(3, 30));
  std::fprintf(stderr,
               "usage: lumra_history_writes_bench delete [NOTES] [BYTES] [ROUNDS]\n"
               "       lumra_history_writes_bench save [BYTES] [SAVES]\n");
  return 2;
}
