// lumra_history_bench [--quick]: the history's figures on fresh app.db files
// in a temporary folder, through the host component itself
// (history/history_store.hpp), printing:
//   - app.db growth for 100 one-line edits of a 10 KB note, packed as the
//     background does (after each save), and with all packed at the end;
//   - the same for 20 one-line edits of a 1 MB note;
//   - growth of a 10,000-note library after one edit of each, once packed;
//   - the time to read the oldest of 1,000 versions of a 10 KB note;
//   - packing throughput (versions and MB of text per second);
//   - the usage query at 100,000 versions (1,000 notes of 1 KB, 100 edits
//     each; skipped with --quick).
// Growth is given as file bytes (after a checkpoint) and as bytes in use
// (pages not on the free list). Packing frees pages, which the background
// work gives back to the file system after each pass (the file's
// auto_vacuum is incremental), as pack_all does here.

#include <sqlite3.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/migrations.hpp"
#include "history/history_store.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lumra::history::HistoryStore;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU seconds of this thread: on a loaded machine the wall time depends on
// the neighbours, this does not.
double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The median and the slowest of `runs` calls, in wall and CPU milliseconds.
struct Timing {
  double median = 0;
  double median_cpu = 0;
  double slowest = 0;
  double slowest_cpu = 0;
};
template <class Call>
Timing timed(int runs, Call&& call) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const double cpu_start = cpu_seconds();
    call();
    wall.push_back(seconds_since(start) * 1000);
    cpu.push_back((cpu_seconds() - cpu_start) * 1000);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2], wall.back(), cpu.back()};
}

std::string note_text(std::size_t size, std::mt19937& random) {
  std::string text = "# A note\n";
  while (text.size() < size) text += "line " + std::to_string(random()) + " of the note, with some code: f(x);\n";
  text.resize(size);
  return text;
}

std::string edit_one_line(const std::string& text, std::mt19937& random) {
  const std::size_t at = text.find('\n', random() % text.size());
  if (at == std::string::npos) return text + "appended line\n";
  return text.substr(0, at + 1) + "edited line " + std::to_string(random()) + "\n" + text.substr(at + 1);
}

// A migrated app.db with one folder, and a plain handle for the page's side.
class Library {
 public:
  explicit Library(const fs::path& file) : file_(file) {
    fs::remove(file);
    fs::remove(fs::path(file.string() + "-wal"));
    fs::remove(fs::path(file.string() + "-shm"));
    (void)lumra::database::create_database_file(file);
    connection_ = std::move(lumra::database::Connection::open(file).value());
    auto migrations = lumra::app::app_migrations();
    (void)lumra::database::apply_migrations(*connection_, migrations);
    sqlite3_open(file.c_str(), &page_);
    sqlite3_busy_timeout(page_, 5000);
    exec("INSERT INTO folders (name, date_created) VALUES ('notes', datetime('now'))");
    store_ = std::make_unique<HistoryStore>(*connection_);
  }
  ~Library() {
    store_.reset();
    sqlite3_close_v2(page_);
  }

  void exec(const char* sql) { sqlite3_exec(page_, sql, nullptr, nullptr, nullptr); }
  std::int64_t add_note(const std::string& content) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(page_, "INSERT INTO note (title, content, date_created, folder_id) VALUES ('A note', ?1, datetime('now'), 1)",
                       -1, &insert, nullptr);
    sqlite3_bind_text(insert, 1, content.data(), static_cast<int>(content.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
    return sqlite3_last_insert_rowid(page_);
  }
  void save(std::int64_t note, const std::string& content) {
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(page_, "UPDATE note SET content = ?2 WHERE id = ?1", -1, &update, nullptr);
    sqlite3_bind_int64(update, 1, note);
    sqlite3_bind_text(update, 2, content.data(), static_cast<int>(content.size()), SQLITE_STATIC);
    sqlite3_step(update);
    sqlite3_finalize(update);
  }
  std::int64_t integer(const char* sql) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(page_, sql, -1, &query, nullptr);
    const std::int64_t value = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
    sqlite3_finalize(query);
    return value;
  }
  struct Size {
    std::int64_t file;
    std::int64_t used;
    std::int64_t history;  // pages of note_version and its index
  };
  Size size() {
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const std::int64_t page = integer("PRAGMA page_size");
    return {static_cast<std::int64_t>(fs::file_size(file_)),
            (integer("PRAGMA page_count") - integer("PRAGMA freelist_count")) * page,
            integer("SELECT sum(pgsize) FROM dbstat WHERE name IN ('note_version', 'note_version_by_note')")};
  }
  // Packs every plain version but the newest of each note, as the
  // background does: four per transaction, then gives free pages back.
  std::int64_t pack_all() {
    auto candidates = store_->plain_versions(0);
    std::int64_t packed = 0;
    const std::vector<std::int64_t>& ids = candidates->ids;
    for (std::size_t at = 0; at < ids.size(); at += 4) {
      packed += store_->pack(std::span(ids).subspan(at, std::min<std::size_t>(4, ids.size() - at))).value();
    }
    // Then the freed pages go back to the file system, 64 at a time.
    for (;;) {
      auto released = store_->release_free_pages();
      if (!released) std::printf("giving pages back failed: %s\n", released.error().c_str());
      if (!released || released.value() == 0) break;
    }
    return packed;
  }
  HistoryStore& store() { return *store_; }

 private:
  fs::path file_;
  std::unique_ptr<lumra::database::Connection> connection_;
  std::unique_ptr<HistoryStore> store_;
  sqlite3* page_ = nullptr;
};

void edits_of_one_note(const fs::path& folder, const char* label, std::size_t size, int edits) {
  for (const bool each : {true, false}) {
    Library library(folder / "edits.db");
    std::mt19937 random(1);
    std::string text = note_text(size, random);
    const std::int64_t note = library.add_note(text);
    const auto before = library.size();
    for (int i = 0; i < edits; ++i) {
      text = edit_one_line(text, random);
      library.save(note, text);
      if (each) library.pack_all();
    }
    library.pack_all();
    const auto after = library.size();
    std::printf("%s, %s: versions take %.1f KB; app.db grew %.1f KB (file), %.1f KB (in use, search index "
                "included)\n",
                label, each ? "packed after each save" : "packed at the end",
                static_cast<double>(after.history - before.history) / 1024,
                static_cast<double>(after.file - before.file) / 1024, static_cast<double>(after.used - before.used) / 1024);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  std::string pattern = (fs::temp_directory_path() / "lumra-history-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());

  edits_of_one_note(folder, "100 one-line edits of a 10 KB note", 10 * 1024, 100);
  edits_of_one_note(folder, "20 one-line edits of a 1 MB note", 1024 * 1024, 20);

  {
    Library library(folder / "library.db");
    std::mt19937 random(2);
    std::vector<std::pair<std::int64_t, std::string>> notes;
    library.exec("BEGIN");
    for (int i = 0; i < 10000; ++i) {
      std::string text = note_text(1024 + random() % 4096, random);
      notes.emplace_back(library.add_note(text), std::move(text));
    }
    library.exec("COMMIT");
    const auto before = library.size();
    library.exec("BEGIN");
    for (auto& [id, text] : notes) library.save(id, edit_one_line(text, random));
    library.exec("COMMIT");
    library.pack_all();
    const auto after = library.size();
    std::printf("10,000 notes of 1-5 KB (%.1f MB), one edit each: versions take %.1f MB; app.db grew %.1f MB (file), "
                "%.1f MB (in use); each note's one version is its newest and stays plain\n",
                static_cast<double>(before.used) / 1048576, static_cast<double>(after.history - before.history) / 1048576,
                static_cast<double>(after.file - before.file) / 1048576,
                static_cast<double>(after.used - before.used) / 1048576);
  }

  {
    Library library(folder / "thousand.db");
    std::mt19937 random(3);
    std::string text = note_text(10 * 1024, random);
    const std::int64_t note = library.add_note(text);
    library.exec("BEGIN");
    for (int i = 0; i < 1000; ++i) {
      text = edit_one_line(text, random);
      library.save(note, text);
    }
    library.exec("COMMIT");
    const std::int64_t bytes = library.integer("SELECT sum(size) FROM note_version");
    const auto start = Clock::now();
    const double cpu_start = cpu_seconds();
    const std::int64_t packed = library.pack_all();
    const double took = seconds_since(start);
    const double cpu = cpu_seconds() - cpu_start;
    std::printf("packing: %lld versions of a 10 KB note in %.2f s (%.2f s CPU): %.0f versions/s, %.1f MB of text/s "
                "(%.0f versions/s of CPU)\n",
                static_cast<long long>(packed), took, cpu, static_cast<double>(packed) / took,
                static_cast<double>(bytes) / 1048576 / took, static_cast<double>(packed) / cpu);
    const std::int64_t oldest = library.integer("SELECT min(id) FROM note_version");
    const Timing read = timed(21, [&] {
      auto version = library.store().version(oldest);
      if (!version) std::printf("reading failed: %s\n", version.error().c_str());
    });
    std::printf("reading the oldest of 1,000 versions: median %.2f ms (%.2f ms CPU), slowest %.2f ms (%.2f ms CPU)\n",
                read.median, read.median_cpu, read.slowest, read.slowest_cpu);
  }

  if (!quick) {
    Library library(folder / "hundred-thousand.db");
    std::mt19937 random(4);
    library.exec("BEGIN");
    for (int n = 0; n < 1000; ++n) {
      std::string text = note_text(1024, random);
      const std::int64_t note = library.add_note(text);
      for (int i = 0; i < 100; ++i) {
        text = edit_one_line(text, random);
        library.save(note, text);
      }
    }
    library.exec("COMMIT");
    const auto start = Clock::now();
    const std::int64_t packed = library.pack_all();
    const double took = seconds_since(start);
    std::printf("packing: %lld versions of 1,000 notes of 1 KB in %.1f s: %.0f versions/s\n",
                static_cast<long long>(packed), took, static_cast<double>(packed) / took);
    const Timing usage = timed(11, [&] {
      auto answer = library.store().usage();
      if (!answer) std::printf("usage failed: %s\n", answer.error().c_str());
    });
    std::printf("usage at %lld versions: median %.1f ms (%.1f ms CPU)\n",
                static_cast<long long>(library.integer("SELECT count(*) FROM note_version")), usage.median,
                usage.median_cpu);
  }
  fs::remove_all(folder);
  return 0;
}
