// The sync folder's pieces on notes of the sizes a library holds:
//   the three-way merge of notes of 2,000 and 20,000 lines (100 KB, 1 MB)
//   with a few edits apart on each side, and of texts different on every
//   line (the diff's bound); the identity line added and taken off a 1 MB
//   note; 10,000 paths classified; a 2 KB note written in place (flushed).
// Run: build/lumra_sync_bench (add --benchmark_repetitions=5 for spread).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sync/atomic_write.hpp"
#include "sync/identity_line.hpp"
#include "sync/line_merge.hpp"
#include "sync/sync_names.hpp"

namespace {

using namespace lumra::sync;

std::string numbered_lines(int lines, const std::string& prefix) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += prefix + " line " + std::to_string(i) + " of a note about borrowing and lifetimes in Rust\n";
  }
  return text;
}

// Every hundredth line changed, ours and theirs on different lines.
void BM_MergeEditsApart(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string base = numbered_lines(lines, "b");
  std::string ours, theirs;
  // Rebuilds the "b" lines one by one, so that an unedited line of ours or theirs is byte for byte
  // the same as base.
  for (int i = 0; i < lines; ++i) {
    const std::string line = "b line " + std::to_string(i) + " of a note about borrowing and lifetimes in Rust\n";
    ours += i % 100 == 10 ? "ours " + line : line;
    theirs += i % 100 == 60 ? "theirs " + line : line;
  }
  for (auto _ : state) {
    const MergedText merged = merge_lines(base, ours, theirs, "here", "there");
    // A conflict here means the merge result is wrong for this input, so the run is reported as an
    // error rather than timed as a success.
    if (merged.conflicts != 0) state.SkipWithError("edits apart conflicted");
    benchmark::DoNotOptimize(merged.text.data());
  }
  // Throughput counts only the base text's bytes, not those of ours and theirs.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(base.size()));
}
BENCHMARK(BM_MergeEditsApart)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_MergeEverythingDifferent(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string base = numbered_lines(lines, "b");
  const std::string ours = numbered_lines(lines, "o");
  const std::string theirs = numbered_lines(lines, "t");
  // All three texts differ on every line, so the diff has no common lines to anchor on; conflicts
  // are expected and are not checked.
  for (auto _ : state) benchmark::DoNotOptimize(merge_lines(base, ours, theirs, "here", "there").text.data());
}
BENCHMARK(BM_MergeEverythingDifferent)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_IdentityRoundTrip(benchmark::State& state) {
  // Front matter followed by 20,000 lines, which is about 1 MB in all.
  const std::string content = "---\ntags: [rust]\n---\n" + numbered_lines(20'000, "b");
  const std::string id = new_note_id();
  for (auto _ : state) {
    // Each iteration times both steps: adding the identity line, then taking it off again.
    const IdentifiedText read = without_identity(with_identity(content, id));
    benchmark::DoNotOptimize(read.content.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(content.size()));
}
BENCHMARK(BM_IdentityRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_ClassifyPaths(benchmark::State& state) {
  std::vector<std::string> paths;
  for (int i = 0; i < 10'000; ++i) {
    // Spreads the paths over 100 folders, each with 7 subfolders. The checks below run in order,
    // so i = 150 becomes a conflicted copy before the multiple-of-30 test is reached, and i = 30
    // becomes a temporary file name.
    const std::string folder = "folder " + std::to_string(i % 100) + "/sub " + std::to_string(i % 7) + "/";
    paths.push_back(folder + (i % 50 == 0   ? "Note " + std::to_string(i) + " (conflicted copy 2026-12-17).md"
                              : i % 30 == 0 ? ".syncthing.Note " + std::to_string(i) + ".md.tmp"
                                            : "Note " + std::to_string(i) + ".md"));
  }
  for (auto _ : state) {
    for (const std::string& path : paths) benchmark::DoNotOptimize(classify_path(path, false).kind);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_ClassifyPaths)->Unit(benchmark::kMillisecond);

void BM_WriteNoteInPlace(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumra-sync-bench-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in the buffer itself, so it needs the writable data() of
  // the string.
  const std::filesystem::path root = ::mkdtemp(pattern.data());
  auto opened = SyncRoot::open(root);
  if (!opened) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  const std::string note = numbered_lines(30, "b");  // about 2 KB
  // The file state from the previous write is passed to the next write; the first write passes
  // none.
  std::optional<FileState> last;
  for (auto _ : state) {
    auto written = write_file(opened.value(), "rust/Borrowing.md", note, last);
    // Any outcome other than written stops the benchmark, because each later write depends on the
    // state from this one.
    if (!written || written->outcome != WriteOutcome::written) {
      state.SkipWithError("the write failed");
      break;
    }
    last = written->state;
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_WriteNoteInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
