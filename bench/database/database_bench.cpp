// The database service against the raw SQLite C API on the same file:
//   select of 10,000 notes to JSON text (handler vs raw loop; RapidJSON vs
//   nlohmann-json for the raw loop, which decided the row writer's library),
//   single-row UPDATE by id (median and p99 per call), and select throughput
//   with one and two threads.
// Run: build/lumra_database_bench (add --benchmark_repetitions=5 for spread).

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/service.hpp"

namespace {

using lumra::database::Service;
using nlohmann::json;

// Every note id from 1 to kNotes exists after setup, so the update benchmarks can cycle through
// them and the select benchmarks count kNotes rows per pass.
constexpr int kNotes = 10'000;
constexpr const char* kSelectNotes = "SELECT id, title, content, folder_id FROM note";
constexpr const char* kUpdateNote = "UPDATE note SET title = $1 WHERE id = $2";

// One app.db with 10,000 notes of 1 KB, shared by every benchmark.
struct Fixture {
  // Declared before file and service, so home is set first; the service's lambda reads home
  // through this.
  std::filesystem::path home;
  std::filesystem::path file;
  Service service;
  sqlite3* raw = nullptr;

  // Builds one folder and kNotes notes in a single execute: the recursive CTE counts i from 1 to
  // $1, and each note gets the title 'Note i' and 1,024 copies of one letter, e.g. i = 1 gives
  // char(98), 'b', repeated. Any setup failure aborts the whole run.
  Fixture()
      : home(make_home()),
        file(home / "com.app.lumra" / "app.db"),
        service([this]() -> std::optional<std::filesystem::path> { return home; }, "com.app.lumra") {
    service.register_migrations("sqlite:app.db", lumra::app::app_migrations());
    if (!service.load("sqlite:app.db")) std::abort();
    const auto filled = service.execute(
        "sqlite:app.db",
        "INSERT INTO folders (name, date_created) VALUES ('bench', datetime('now'));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1) "
        "INSERT INTO note (content, date_created, folder_id, title) "
        "SELECT printf('%.1024c', char(97 + i % 26)), datetime('now'), 1, 'Note ' || i FROM n",
        json::array({kNotes}));
    if (!filled) std::abort();
    // Opened only after load, so the raw handle sees the migrated schema and the filled rows.
    sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  }
  // The raw handle is closed before the service's connections and before the folder is removed.
  ~Fixture() {
    sqlite3_close_v2(raw);
    service.close_all();
    std::filesystem::remove_all(home);
  }

  // mkdtemp fills in the XXXXXX of the pattern in place, so the path returned names a new, empty
  // folder.
  static std::filesystem::path make_home() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumra-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so filling the file
// is never timed; it is destroyed at exit.
Fixture& fixture() {
  static Fixture shared;
  return shared;
}

sqlite3_stmt* prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(fixture().raw, sql, -1, &statement, nullptr);
  return statement;
}

// The counter takes the total row count as a rate and then inverts it, so it shows time per row
// rather than rows per second.
void report_rows(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kNotes);
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNotes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Goes through the service's select, with an empty array of bound values.
void BM_SelectThroughHandler(benchmark::State& state) {
  Fixture& f = fixture();
  const json no_values = json::array();
  for (auto _ : state) {
    auto rows = f.service.select("sqlite:app.db", kSelectNotes, no_values);
    benchmark::DoNotOptimize(rows);
  }
  report_rows(state);
}

// One statement is prepared outside the loop and reset after each pass, so every pass steps over
// all rows again without preparing anew.
void BM_SelectRawRapidJson(benchmark::State& state) {
  sqlite3_stmt* statement = prepare(kSelectNotes);
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    while (sqlite3_step(statement) == SQLITE_ROW) {
      writer.StartObject();
      writer.Key("id");
      writer.Int64(sqlite3_column_int64(statement, 0));
      writer.Key("title");
      writer.String(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), sqlite3_column_bytes(statement, 1));
      writer.Key("content");
      writer.String(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)), sqlite3_column_bytes(statement, 2));
      writer.Key("folder_id");
      writer.Int64(sqlite3_column_int64(statement, 3));
      writer.EndObject();
    }
    writer.EndArray();
    sqlite3_reset(statement);
    // Copied into a std::string so that every variant ends with the same kind of text.
    std::string text(buffer.GetString(), buffer.GetSize());
    benchmark::DoNotOptimize(text);
  }
  sqlite3_finalize(statement);
  report_rows(state);
}

void BM_SelectRawNlohmann(benchmark::State& state) {
  sqlite3_stmt* statement = prepare(kSelectNotes);
  for (auto _ : state) {
    json rows = json::array();
    while (sqlite3_step(statement) == SQLITE_ROW) {
      json row = json::object();
      row["id"] = sqlite3_column_int64(statement, 0);
      row["title"] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, 1)));
      row["content"] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(statement, 2)));
      row["folder_id"] = sqlite3_column_int64(statement, 3);
      rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    // The replace handler substitutes invalid UTF-8 rather than throwing, which lets a dump never
    // stop the loop.
    std::string text = rows.dump(-1, ' ', false, json::error_handler_t::replace);
    benchmark::DoNotOptimize(text);
  }
  sqlite3_finalize(statement);
  report_rows(state);
}

// Per-call latencies: Google Benchmark reports means, the budget asks for the
// median and the 99th percentile.
template <class Call>
void time_calls(benchmark::State& state, Call&& call) {
  // Reserving ahead keeps vector growth out of the timed calls, up to 100,000 iterations.
  std::vector<double> micros;
  micros.reserve(100'000);
  std::int64_t id = 1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    call(id);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    // Cycles ids 1..kNotes: 10,000 % 10,000 + 1 goes back to 1.
    id = id % kNotes + 1;
  }
  std::sort(micros.begin(), micros.end());
  // Indices into the sorted samples: with 1,000 calls the median is entry 500 and p99 is entry
  // 990.
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_UpdateThroughHandler(benchmark::State& state) {
  Fixture& f = fixture();
  time_calls(state, [&](std::int64_t id) {
    // A failed update stops the benchmark with the service's error text.
    auto answer = f.service.execute("sqlite:app.db", kUpdateNote, json::array({"Renamed", id}));
    if (!answer) state.SkipWithError(answer.error().c_str());
  });
}

void BM_UpdateRaw(benchmark::State& state) {
  sqlite3_stmt* statement = prepare(kUpdateNote);
  time_calls(state, [&](std::int64_t id) {
    sqlite3_bind_text(statement, 1, "Renamed", -1, SQLITE_STATIC);
    sqlite3_bind_double(statement, 2, static_cast<double>(id));
    // An UPDATE finishes with SQLITE_DONE; the reset afterwards lets the same statement run on the
    // next call.
    if (sqlite3_step(statement) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(fixture().raw));
    sqlite3_reset(statement);
  });
  sqlite3_finalize(statement);
}

}  // namespace

// Selects are reported in milliseconds, updates in microseconds per call.
BENCHMARK(BM_SelectThroughHandler)->Unit(benchmark::kMillisecond);
// Two workers selecting at once against one: rows per second of wall time.
BENCHMARK(BM_SelectThroughHandler)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRawRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRawNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateThroughHandler)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateRaw)->Unit(benchmark::kMicrosecond);

// Supplies main, which parses the benchmark flags and runs every registration above.
BENCHMARK_MAIN();
