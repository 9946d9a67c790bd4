/*
 * Tests read_file and write_file on a sync root inside a temporary folder. Each write passes the
 * FileState from its last read, or nullopt for a file that must not exist yet. The tests change
 * the file in between to show when a write is refused as a conflict. They also check that a write
 * keeps the file's mode, that links, "..", absolute paths and folders are refused by both calls,
 * and that no temporary file is left under the root.
 */
#include "sync/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "database/fixtures.hpp"
#include "sync/sync_names.hpp"

namespace lumra::sync {
namespace {

namespace fs = std::filesystem;
using database::testing::TempFolder;

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes through a temporary ofstream, which is closed at the end of the statement, so the next
// read sees the whole text.
void put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Sets the file's modification time back, as a coarse clock or a tool
// restoring times would.
void set_mtime_ns(const fs::path& file, std::int64_t ns) {
  // UTIME_OMIT leaves the access time alone. The second entry splits nanoseconds into seconds and
  // the rest, e.g. 1'500'000'000 into 1 s and 500'000'000 ns.
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "rust");
    fs::create_directories(outside_);
    put(root_ / "note.md", "old text");
  }
  // What read_file gives for note.md now.
  FileState note_state() {
    auto read = read_file(sync_root(), "note.md");
    EXPECT_TRUE(read.ok() && read.value());
    return read.value()->state;
  }
  const SyncRoot& sync_root() {
    // SyncRoot is opened once, on first use after SetUp has made the root, and then reused by
    // every case of a test.
    if (!sync_) {
      auto opened = SyncRoot::open(root_);
      EXPECT_TRUE(opened.ok()) << opened.error();
      sync_.emplace(std::move(opened.value()));
    }
    return *sync_;
  }
  // Every name under the root: no temporary file may stay behind.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    // Paths are relative to the root and sorted, so a whole listing can be compared exactly.
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      found.push_back(fs::relative(entry.path(), root_));
    std::sort(found.begin(), found.end());
    return found;
  }

  // Declared before root_ and outside_ because members are built in declaration order and both
  // paths read sandbox_.path().
  TempFolder sandbox_;
  fs::path root_ = sandbox_.path() / "sync";
  fs::path outside_ = sandbox_.path() / "outside";
  std::optional<SyncRoot> sync_;
};

// Each case resets note.md, reads it, lets someone else act, then writes with the state it read.
// Only the untouched file is replaced. A rewrite of the same size with the old time still
// conflicts, so the check goes past size and time, and a touch alone also conflicts.
TEST_F(AtomicWrite, ReplacesOnlyWhatWasLastRead) {
  const struct {
    const char* what;
    std::function<void(const fs::path& root, const FileState& read)> meanwhile;  // someone else, after our read
    WriteOutcome outcome;
    std::string left;  // note.md afterwards
  } cases[] = {
      {"untouched", [](const fs::path&, const FileState&) {}, WriteOutcome::written, "new text"},
      {"rewritten, same size and time",
       [](const fs::path& root, const FileState& read) {
         put(root / "note.md", "OLD TEXT");
         set_mtime_ns(root / "note.md", read.mtime_ns);
       },
       WriteOutcome::conflict, "OLD TEXT"},
      {"appended to", [](const fs::path& root, const FileState&) { put(root / "note.md", "old text, more"); },
       WriteOutcome::conflict, "old text, more"},
      {"touched",
       [](const fs::path& root, const FileState& read) {
         set_mtime_ns(root / "note.md", read.mtime_ns + 1'000'000'000);
       },
       WriteOutcome::conflict, "old text"},
      {"removed", [](const fs::path& root, const FileState&) { fs::remove(root / "note.md"); }, WriteOutcome::conflict,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put(root_ / "note.md", "old text");
    const FileState read = note_state();
    c.meanwhile(root_, read);
    auto answer = write_file(sync_root(), "note.md", "new text", read);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->outcome, c.outcome);
    // A removed file stays removed: the conflict does not recreate it.
    EXPECT_EQ(fs::exists(root_ / "note.md") ? file_text(root_ / "note.md") : "", c.left);
    if (c.outcome == WriteOutcome::written) {
      EXPECT_EQ(answer->state, note_state());  // what the echo log keeps
    } else if (fs::exists(root_ / "note.md")) {
      EXPECT_EQ(answer->state, note_state());  // the file as it is now, to merge with
    }
    // Only the file name part is checked, since temporaries are known by their name.
    for (const std::string& name : names())
      EXPECT_FALSE(is_own_temporary_name(fs::path(name).filename().string())) << name;
  }
}

// nullopt means the file must not exist. The first write creates it along with the missing folders
// rust/async; the second finds it and conflicts without changing it.
TEST_F(AtomicWrite, CreatesNewFilesButNeverOverOneThatAppeared) {
  auto created = write_file(sync_root(), "rust/async/Pinning.md", "pinned", std::nullopt);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->outcome, WriteOutcome::written);
  EXPECT_EQ(file_text(root_ / "rust/async/Pinning.md"), "pinned");
  auto again = write_file(sync_root(), "rust/async/Pinning.md", "other", std::nullopt);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->outcome, WriteOutcome::conflict);
  EXPECT_EQ(file_text(root_ / "rust/async/Pinning.md"), "pinned");
  // The exact listing shows the new folders and no leftover temporary.
  EXPECT_EQ(names(), (std::vector<std::string>{"note.md", "rust", "rust/async", "rust/async/Pinning.md"}));
}

TEST_F(AtomicWrite, KeepsTheFilesModeAndFlushesWhatItWrote) {
  // Owner read and write only, so a replacement file that took other permission bits would differ.
  fs::permissions(root_ / "note.md", fs::perms::owner_read | fs::perms::owner_write);
  auto answer = write_file(sync_root(), "note.md", "new text", note_state());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(fs::status(root_ / "note.md").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(answer->state.hash, content_hash("new text"));
}

// Each bad path must make write_file fail with the named reason and must make read_file fail.
// Afterwards the outside file is unchanged and is the only entry there, so no new.md was made
// through the escape link. linked.md is still a link, not a file put in its place.
TEST_F(AtomicWrite, RefusesLinksAndPathsOutOfTheRoot) {
  put(outside_ / "secret.md", "secret");
  fs::create_symlink(outside_ / "secret.md", root_ / "linked.md");
  fs::create_directory_symlink(outside_, root_ / "escape");
  fs::create_directory(root_ / "folder.md");
  const struct {
    std::string relative;
    std::string error;
  } cases[] = {
      {"linked.md", "is a link"},
      {"escape/new.md", "not followed"},
      {"escape/secret.md", "not followed"},
      {"../outside/secret.md", "\"..\""},
      {"/tmp/x.md", "not relative"},
      {"folder.md", "not a file"},
      {"", "No file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    auto read = read_file(sync_root(), c.relative);
    auto written = write_file(sync_root(), c.relative, "overwritten", std::nullopt);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find(c.error), std::string::npos) << written.error();
    EXPECT_FALSE(read.ok());
  }
  EXPECT_EQ(file_text(outside_ / "secret.md"), "secret");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator{}), 1);
  EXPECT_TRUE(fs::is_symlink(root_ / "linked.md"));
}

// A missing file, or a missing folder above it, gives an ok answer that holds no state, and
// reading never creates the folder.
TEST_F(AtomicWrite, ReadsMissingFilesAsNone) {
  auto missing = read_file(sync_root(), "rust/none.md");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing.value().has_value());
  auto no_folder = read_file(sync_root(), "nowhere/none.md");
  ASSERT_TRUE(no_folder.ok());
  EXPECT_FALSE(no_folder.value().has_value());
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
}

}  // namespace
}  // namespace lumra::sync
