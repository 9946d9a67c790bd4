#include "library/library_files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumra::library {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "lumra-library-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

constexpr std::int64_t kNow = 1'780'000'000;  // a fixed moment, local time in the folder's name

const std::vector<FolderFiles> kLibrary = {
    {"Work", {{"Plan", "# Plan\r\n\ttabs and trailing spaces   \n", 1'700'000'000}, {"plan", "other", 1'700'000'100}}},
    {"a/b", {{"CON", "reserved", 1'600'000'000}, {"", "", 1'600'000'001}}},
    {"Empty", {}},
};

TEST(ExportLibrary, WritesEveryNoteByteForByteInANewFolderDatedByCreation) {
  TempFolder chosen;
  auto summary = export_library(chosen.path(), kLibrary, kNow);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->folders, 3u);
  EXPECT_EQ(summary->notes, 4u);
  EXPECT_TRUE(summary->folder_name.starts_with("Lumra export "));
  EXPECT_EQ(entries_of(chosen.path()), std::vector<std::string>{summary->folder_name});

  const fs::path root = chosen.path() / summary->folder_name;
  EXPECT_EQ(entries_of(root), (std::vector<std::string>{"Empty", "Work", "a_b"}));
  EXPECT_EQ(entries_of(root / "Work"), (std::vector<std::string>{"Plan.md", "plan (2).md"}));
  EXPECT_EQ(entries_of(root / "a_b"), (std::vector<std::string>{"CON_.md", "Untitled note.md"}));
  EXPECT_EQ(read_file(root / "Work" / "Plan.md"), kLibrary[0].notes[0].content);
  EXPECT_EQ(read_file(root / "a_b" / "Untitled note.md"), "");
  struct stat info{};
  ASSERT_EQ(::stat((root / "Work" / "Plan.md").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1'700'000'000);
}

TEST(ExportLibrary, NeverWritesOverAnEarlierExport) {
  TempFolder chosen;
  auto first = export_library(chosen.path(), kLibrary, kNow);
  ASSERT_TRUE(first) << first.error();
  write_file(chosen.path() / first->folder_name / "Work" / "Plan.md", "edited by the user");
  auto second = export_library(chosen.path(), kLibrary, kNow);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->folder_name, first->folder_name + " (2)");
  EXPECT_EQ(read_file(chosen.path() / first->folder_name / "Work" / "Plan.md"), "edited by the user");
}

TEST(ExportLibrary, LeavesNothingBehindWhenAWriteFailsHalfWay) {
  TempFolder chosen;
  // Files may grow to 1 KB: the second note cannot be written.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<FolderFiles> library = {{"Work", {{"small", "fits", 0}, {"large", std::string(4096, 'x'), 0}}}};
  auto summary = export_library(chosen.path(), library, kNow);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  ASSERT_FALSE(summary);
  EXPECT_NE(summary.error().find("large.md"), std::string::npos) << summary.error();
  EXPECT_TRUE(entries_of(chosen.path()).empty());
}

TEST(ExportLibrary, RefusesAFolderThatCannotBeOpened) {
  TempFolder chosen;
  auto summary = export_library(chosen.path() / "missing", kLibrary, kNow);
  ASSERT_FALSE(summary);
  EXPECT_NE(summary.error().find("No such file or directory"), std::string::npos) << summary.error();
}

TEST(ReadImport, ReadsNoteFilesIntoFoldersByPathAndReportsWhatItSkips) {
  TempFolder outside;
  write_file(outside.path() / "secret.md", "outside the chosen folder");
  TempFolder chosen;
  const fs::path top = chosen.path() / "Notes";
  write_file(top / "top.md", "at the top\r\n");
  write_file(top / "other.MARKDOWN", "upper-case extension");
  write_file(top / "plain.txt", "text");
  write_file(top / "image.png", "not a note");
  write_file(top / "a" / "one.md", "in a");
  write_file(top / "a" / "b" / "two.md", "in a/b");
  write_file(top / "a" / "latin1.md", "caf\xe9");
  fs::create_symlink(outside.path() / "secret.md", top / "link.md");
  fs::create_directory_symlink(outside.path(), top / "linked folder");
  {
    std::ofstream big(top / "big.md", std::ios::binary);
  }
  fs::resize_file(top / "big.md", kMaxImportFileBytes + 1);

  auto plan = read_import(top);
  ASSERT_TRUE(plan) << plan.error();
  std::vector<std::string> seen;
  for (const auto& folder : plan->folders) {
    for (const auto& note : folder.notes) seen.push_back(folder.name + " | " + note.title + " | " + note.content);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Notes | other | upper-case extension", "Notes | plain | text",
                                           "Notes | top | at the top\r\n", "a | one | in a", "a / b | two | in a/b"}));
  std::vector<std::string> skipped;
  for (const auto& file : plan->skipped) skipped.push_back(file.path + ": " + file.reason);
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (std::vector<std::string>{"a/latin1.md: not-text", "big.md: too-large", "link.md: link"}));
}

TEST(ReadImport, GivesBackWhatWasExported) {
  TempFolder chosen;
  const std::vector<FolderFiles> library = {
      {"Work", {{"Plan", "# Plan\n\n```cpp\nint main() {}\n```\n", 1'700'000'000}, {"Ideas", "", 1'700'000'100}}},
      {"Personal", {{"Grüße 🙂", "text\r\nwith CRLF", 1'600'000'000}}},
  };
  auto summary = export_library(chosen.path(), library, kNow);
  ASSERT_TRUE(summary) << summary.error();
  auto plan = read_import(chosen.path() / summary->folder_name);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_TRUE(plan->skipped.empty());
  ASSERT_EQ(plan->folders.size(), 2u);
  EXPECT_EQ(plan->folders[0].name, "Personal");
  EXPECT_EQ(plan->folders[0].notes[0].title, "Grüße 🙂");
  EXPECT_EQ(plan->folders[0].notes[0].content, "text\r\nwith CRLF");
  EXPECT_EQ(plan->folders[0].notes[0].created, 1'600'000'000);
  EXPECT_EQ(plan->folders[1].name, "Work");
  ASSERT_EQ(plan->folders[1].notes.size(), 2u);
  EXPECT_EQ(plan->folders[1].notes[1].title, "Plan");
  EXPECT_EQ(plan->folders[1].notes[1].content, library[0].notes[0].content);
}

TEST(ReadImport, RefusesAFolderWithTooManyEntriesAsAWhole) {
  TempFolder chosen;
  for (int i = 0; i < 5; ++i) write_file(chosen.path() / "sub" / (std::to_string(i) + ".md"), "x");
  EXPECT_TRUE(read_import(chosen.path(), 6));
  auto plan = read_import(chosen.path(), 5);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), "The chosen folder holds more than 5 files and folders; choose a smaller one");
}

TEST(ReadImport, RefusesWhatIsNotAFolder) {
  TempFolder chosen;
  write_file(chosen.path() / "file.md", "x");
  for (const fs::path& path : {chosen.path() / "file.md", chosen.path() / "missing"}) {
    SCOPED_TRACE(path.string());
    auto plan = read_import(path);
    ASSERT_FALSE(plan);
    EXPECT_TRUE(plan.error().starts_with("The chosen folder could not be read")) << plan.error();
  }
}

}  // namespace
}  // namespace lumra::library
