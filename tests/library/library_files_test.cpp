/*
 * Tests exporting the notes library to a folder tree on disk and importing such a tree back, each
 * against a freshly migrated app.db in a temporary folder. LibraryFixture owns the database file,
 * the open connection and a "files" folder; helpers write, read and list files, so a test can
 * compare a whole exported tree, by relative path and bytes, with one map literal. The export
 * tests cover naming, file times, a consistent snapshot, clean-up on failure or cancel, and
 * leaving out the Trash. The import tests cover skipped entries, duplicates, limits, cancelling, a
 * concurrent writer and a round trip through an export. JobControl's progress callback is the hook
 * through which a test acts while a job is running.
 */
#include "library/library_files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/fixtures.hpp"
#include "database/migrations.hpp"
#include "database/query.hpp"

namespace lumra::library {
namespace {

namespace fs = std::filesystem;
using database::testing::RawDatabase;
using database::testing::TempFolder;

// The parent folders are made first, so a test can name a file deep in a tree that does not exist
// yet. The ofstream is a temporary, so the file is closed at the end of the statement, and binary
// mode keeps "\r\n" exactly as given.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Binary mode with istreambuf_iterator returns the bytes unchanged, including CR and invalid
// UTF-8. A file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lists only the names directly in the folder. They are sorted because directory_iterator's order
// is unspecified, and comparisons with a vector literal would otherwise be flaky.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file below `root` by relative path, with its bytes; folders end in "/".
std::map<std::string, std::string> tree_of(const fs::path& root) {
  // std::map keeps the paths sorted, so two trees compare equal whatever order the walk visits
  // them in. The trailing "/" tells an empty folder apart from an empty file.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    tree[entry.is_directory() ? relative + "/" : relative] = entry.is_directory() ? "" : read_file(entry.path());
  }
  return tree;
}

// The same value is passed to every export in a test, so two exports made within one test want the
// same folder name. NeverWritesOverAnEarlierExport depends on that to get the " (2)" suffix.
constexpr std::int64_t kNow = 1'780'000'000;  // a fixed moment, local time in the folder's name

// app.db as the program migrates it, in a temporary folder, and the files
// a test imports from or exports to.
class LibraryFixture : public ::testing::Test {
 protected:
  // Each test starts from a new file. The migrations must run before any test inserts rows,
  // because the tables folders, note, note_trash and note_search come from them. An ASSERT that
  // fails here stops the test before its body runs.
  void SetUp() override {
    connection = database::testing::fresh_connection(file);
    ASSERT_TRUE(connection) << "app.db could not be made";
    auto migrations = app::app_migrations();
    ASSERT_TRUE(database::apply_migrations(*connection, migrations));
  }
  // Reaches the file through a new RawDatabase on each call rather than through `connection`. That
  // lets a test read what the export or import committed, and write as if from somewhere else
  // while a job is running.
  std::string text(const std::string& sql) { return RawDatabase(file).text(sql); }
  bool exec(const std::string& sql) { return RawDatabase(file).exec(sql); }
  // The folders with their parents and the notes, as lines.
  std::string library() {
    // ORDER BY 1 sorts the lines, so every folder line comes before every note line and the result
    // does not depend on ids. A folder with no parent shows '-'. A note whose file_extension is
    // NULL shows only its title.
    return text(
        "SELECT group_concat(line, char(10)) FROM ("
        "SELECT 'folder ' || f.name || ' <- ' || coalesce(p.name, '-') AS line FROM folders f "
        "LEFT JOIN folders p ON p.id = f.parent_id "
        "UNION ALL SELECT 'note ' || f.name || ' | ' || n.title || coalesce(n.file_extension, '') || ' | ' || n.content "
        "FROM note n JOIN folders f ON f.id = n.folder_id ORDER BY 1)");
  }
  // FTS5's own check that the index holds exactly the notes' text.
  bool search_index_exact() {
    // Inserting the 'integrity-check' command into an FTS5 table makes SQLite compare the index
    // with the rows. The statement fails on any mismatch, so exec returns false.
    return exec("INSERT INTO note_search (note_search, rank) VALUES ('integrity-check', 1)");
  }

  // Declared before file and files, because members are initialized in declaration order and both
  // paths are built from this folder's path. As the first member it is also destroyed last, after
  // the connection to the file inside it is closed.
  TempFolder folder;
  fs::path file = folder.path() / "app.db";
  fs::path files = folder.path() / "files";
  std::unique_ptr<database::Connection> connection;
};

using ExportLibrary = LibraryFixture;
using ImportLibrary = LibraryFixture;

// Covers the export's naming rules. 'Work/Plan.md' is a folder whose last name part is "Plan.md",
// so it takes that name in Work first. The note 'Plan' then becomes "Plan (2).md" and 'plan'
// becomes "plan (3).md". The extension '/../x' is not kept and "odd.md" is written instead. The
// empty title becomes "Untitled note", and 'a/b' becomes "a_b".
TEST_F(ExportLibrary, WritesTheTreeByteForByteInANewFolderDatedByCreation) {
  ASSERT_TRUE(exec(
      "INSERT INTO folders (id, name, date_created, parent_id) VALUES "
      "(1, 'Work', '2024-01-01', NULL), (2, 'Work/deep', '2024-01-02', 1), (3, 'Work/deep/er', '2024-01-03', 2), "
      "(4, 'a/b', '2024-01-04', NULL), (5, 'Empty', '2024-01-05', NULL), (6, 'Work/Plan.md', '2024-01-06', 1);"
      "INSERT INTO note (folder_id, title, content, date_created, file_extension) VALUES "
      "(1, 'Plan', '# Plan' || char(13, 10) || char(9) || 'tabs and trailing spaces   ' || char(10), '2023-11-14 22:13:20', NULL),"
      "(1, 'plan', 'other', '2023-11-14 22:15:00', NULL),"
      "(2, 'README', 'upper', '2023-11-14 22:15:00', '.MD'),"
      "(3, 'notes', 'long', '2023-11-14 22:15:00', '.markdown'),"
      "(3, 'odd', 'odd', '2023-11-14 22:15:00', '/../x'),"
      "(4, 'CON', 'reserved', '2020-09-13 12:26:40', '.txt'),"
      "(4, '', '', '2020-09-13 12:26:41', NULL)"));
  // The destination must already exist; the last check of LeavesNothingBehind shows that exporting
  // into a missing folder fails.
  fs::create_directories(files);
  auto summary = export_library(*connection, files, kNow);
  ASSERT_TRUE(summary) << summary.error();
  // Six folders, including the empty one and the one named like a file, and seven notes, including
  // the one with an empty title.
  EXPECT_EQ(summary->folders, 6u);
  EXPECT_EQ(summary->notes, 7u);
  EXPECT_TRUE(summary->folder_name.starts_with("Lumra export "));
  // The export adds exactly one entry to the destination: its own dated folder.
  EXPECT_EQ(entries_of(files), std::vector<std::string>{summary->folder_name});

  const fs::path root = files / summary->folder_name;
  // A nested folder is its last name part inside its parent; a top-level
  // folder's whole name is one directory. Folders and notes share a
  // directory's names ("Plan.md" the folder, "Plan (2).md" the note).
  EXPECT_EQ(tree_of(root), (std::map<std::string, std::string>{
                               {"Empty/", ""},
                               {"Work/", ""},
                               {"Work/Plan.md/", ""},
                               {"Work/Plan (2).md", "# Plan\r\n\ttabs and trailing spaces   \n"},
                               {"Work/plan (3).md", "other"},
                               {"Work/deep/", ""},
                               {"Work/deep/README.MD", "upper"},
                               {"Work/deep/er/", ""},
                               {"Work/deep/er/notes.markdown", "long"},
                               {"Work/deep/er/odd.md", "odd"},
                               {"a_b/", ""},
                               {"a_b/CON_.txt", "reserved"},
                               {"a_b/Untitled note.md", ""},
                           }));
  struct stat info{};
  ASSERT_EQ(::stat((root / "Work" / "Plan (2).md").c_str(), &info), 0);
  // The file's modification time comes from the note's date_created, not from kNow. '2023-11-14
  // 22:13:20', read as UTC, is 1,700,000,000 seconds.
  EXPECT_EQ(info.st_mtim.tv_sec, 1'700'000'000);
}

// Names are compared after case folding and canonical composition. 'e'+U+0301 comes first and
// takes "é.md", so the composed é becomes "é (2).md". The folder Ä takes "Ä", so the folder ä
// becomes "ä (2)". The notes must still avoid "Ä.md", so ä becomes "ä (2).md". The U+202E override
// is dropped, giving "dm.exe.md".
TEST_F(ExportLibrary, NamesNothingThatACaseInsensitiveDriveWouldTakeForAnotherInTheSameFolder) {
  // Ä/ä folders and notes side by side, Straße/STRASSE, é composed (NFC)
  // and decomposed (NFD), a title hidden behind a right-to-left override.
  ASSERT_TRUE(exec(
      "INSERT INTO folders (id, name, date_created, parent_id) VALUES "
      "(1, 'Docs', '2024-01-01', NULL), (2, 'Docs/\u00c4', '2024-01-02', 1), (3, 'Docs/\u00e4', '2024-01-03', 1), "
      "(4, 'Other', '2024-01-04', NULL);"
      "INSERT INTO note (folder_id, title, content, date_created) VALUES "
      "(1, '\u00c4', 'A1', '2024-01-01'), (1, '\u00e4', 'a1', '2024-01-01'),"
      "(2, 'Stra\u00dfe', 'A2 sz', '2024-01-01'), (2, 'STRASSE', 'A2 SS', '2024-01-01'),"
      "(3, 'Stra\u00dfe', 'a3 sz', '2024-01-01'),"
      "(4, 'e' || char(769), 'nfd', '2024-01-01'), (4, '\u00e9', 'nfc', '2024-01-01'),"
      "(4, char(8238) || 'dm.exe', 'bidi', '2024-01-01')"));
  fs::create_directories(files);
  auto summary = export_library(*connection, files, kNow);
  ASSERT_TRUE(summary) << summary.error();
  // Each folder compares its own names: "Stra\u00dfe.md" is in two of them.
  EXPECT_EQ(tree_of(files / summary->folder_name), (std::map<std::string, std::string>{
                                                       {"Docs/", ""},
                                                       {"Docs/\u00c4/", ""},
                                                       {"Docs/\u00e4 (2)/", ""},
                                                       {"Docs/\u00c4.md", "A1"},
                                                       {"Docs/\u00e4 (2).md", "a1"},
                                                       {"Docs/\u00c4/Stra\u00dfe.md", "A2 sz"},
                                                       {"Docs/\u00c4/STRASSE (2).md", "A2 SS"},
                                                       {"Docs/\u00e4 (2)/Stra\u00dfe.md", "a3 sz"},
                                                       {"Other/", ""},
                                                       {"Other/\u00e9.md", "nfd"},
                                                       {"Other/\u00e9 (2).md", "nfc"},
                                                       {"Other/dm.exe.md", "bidi"},
                                                   }));
}

TEST_F(ExportLibrary, NeverWritesOverAnEarlierExport) {
  ASSERT_TRUE(exec("INSERT INTO folders (id, name, date_created) VALUES (1, 'Work', '2024-01-01');"
                   "INSERT INTO note (folder_id, title, content, date_created) VALUES (1, 'Plan', 'x', '2024-01-01')"));
  fs::create_directories(files);
  auto first = export_library(*connection, files, kNow);
  ASSERT_TRUE(first) << first.error();
  // Changes the first export's file, to show that the second export leaves it alone.
  write_file(files / first->folder_name / "Work" / "Plan.md", "edited by the user");
  auto second = export_library(*connection, files, kNow);
  ASSERT_TRUE(second) << second.error();
  // Both runs use the same kNow and so want the same folder name. The second one is numbered
  // instead of reusing the folder.
  EXPECT_EQ(second->folder_name, first->folder_name + " (2)");
  EXPECT_EQ(read_file(files / first->folder_name / "Work" / "Plan.md"), "edited by the user");
}

// The progress callback changes notes through another handle right after the first note is
// written. The tree must still show both notes as they were when the export started.
TEST_F(ExportLibrary, WritesOneMomentOfTheLibraryWhileThePageGoesOnWriting) {
  ASSERT_TRUE(exec("INSERT INTO folders (id, name, date_created) VALUES (1, 'A', '2024-01-01'), (2, 'B', '2024-01-02');"
                   "INSERT INTO note (folder_id, title, content, date_created) VALUES "
                   "(1, 'a', 'first', '2024-01-01'), (2, 'b', 'second', '2024-01-01')"));
  fs::create_directories(files);
  // Once the first note is written, the page saves, adds and deletes notes
  // of the folder still to come; none of it may show.
  bool wrote = false;
  JobControl control;
  control.progress = [&](const Progress& progress) {
    // `wrote` limits the changes to one run of the callback, even if progress reports done == 1
    // more than once.
    if (progress.done != 1 || wrote) return;
    wrote = exec("UPDATE note SET content = 'saved later' WHERE title = 'b';"
                 "INSERT INTO note (folder_id, title, content, date_created) "
                 "VALUES (2, 'added', 'later', '2024-01-03');"
                 "DELETE FROM note WHERE title = 'a'");
  };
  auto summary = export_library(*connection, files, kNow, control);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(tree_of(files / summary->folder_name), (std::map<std::string, std::string>{
                                                       {"A/", ""},
                                                       {"A/a.md", "first"},
                                                       {"B/", ""},
                                                       {"B/b.md", "second"},
                                                   }));
  // The changes were committed to the database, so the export shows the earlier state only because
  // it read a snapshot.
  EXPECT_EQ(text("SELECT group_concat(title || ':' || content, ' ') FROM note"), "b:saved later added:later");
}

TEST_F(ExportLibrary, LeavesNothingBehindWhenAWriteFailsHalfWayOrItIsCancelled) {
  ASSERT_TRUE(exec("INSERT INTO folders (id, name, date_created) VALUES (1, 'Work', '2024-01-01');"
                   "INSERT INTO note (folder_id, title, content, date_created) VALUES "
                   "(1, 'small', 'fits', '2024-01-01'), (1, 'large', printf('%.4096c', 'x'), '2024-01-01')"));
  fs::create_directories(files);
  // Files may grow to 1 KB: the second note cannot be written.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1024;
  // With a 1024-byte limit, 'fits' can be written but the 4096 x's made by printf('%.4096c', 'x')
  // cannot, so the export fails on its second note.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto failed = export_library(*connection, files, kNow);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("large.md"), std::string::npos) << failed.error();
  // The half-written export folder was removed: the destination is empty again.
  EXPECT_TRUE(entries_of(files).empty());

  std::atomic<bool> cancel = false;
  JobControl control;
  control.cancel = &cancel;
  // Asks for a cancel once one note is done. A cancelled export is a success with the cancelled
  // flag set, and it still leaves no folder behind.
  control.progress = [&](const Progress& progress) { cancel = progress.done == 1; };
  auto cancelled = export_library(*connection, files, kNow, control);
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_TRUE(cancelled->cancelled);
  EXPECT_TRUE(entries_of(files).empty());

  // The error text carries the system's message for the missing destination.
  auto missing = export_library(*connection, files / "missing", kNow);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
}

// The export is the library as it is now: every note with its current text,
// none of the older versions and none of the notes in the Trash (a deleted
// folder's among them).
TEST_F(ExportLibrary, WritesEveryNoteAsItIsNowAndNothingOfTheTrash) {
  ASSERT_TRUE(exec(
      "INSERT INTO folders (id, name, date_created, parent_id) VALUES "
      "(1, 'Work', '2024-01-01', NULL), (2, 'Work/old', '2024-01-02', 1), (3, 'Gone', '2024-01-03', NULL);"
      "INSERT INTO note (id, folder_id, title, content, date_created) VALUES "
      "(1, 1, 'plan', 'v1', '2024-02-01'), (2, 1, 'deleted', 'was here', '2024-02-01'), "
      "(3, 2, 'kept', 'deep', '2024-02-01'), (4, 3, 'with its folder', 'gone too', '2024-02-01');"
      "UPDATE note SET content = 'v2' WHERE id = 1; UPDATE note SET content = 'v3' WHERE id = 1;"
      "DELETE FROM note WHERE id = 2; DELETE FROM folders WHERE id = 3;"));
  ASSERT_EQ(text("SELECT count(*) FROM note_trash"), "2");
  fs::create_directories(files);
  auto exported = export_library(*connection, files, kNow);
  ASSERT_TRUE(exported) << exported.error();
  // Two notes: the current 'plan' and 'kept'. Versions and Trash notes are not counted.
  EXPECT_EQ(exported->notes, 2u);
  EXPECT_EQ(tree_of(files / exported->folder_name),
            (std::map<std::string, std::string>{
                {"Work/", ""}, {"Work/plan.md", "v3"}, {"Work/old/", ""}, {"Work/old/kept.md", "deep"}}));
}

// The chosen folder holds notes, files that are not notes, hidden entries, links to a folder
// outside it, invalid UTF-8 and a file over the size limit. The expectations show which of these
// become rows and which are reported.
TEST_F(ImportLibrary, ReadsTheTreeIntoNestedFoldersAndReportsWhatItSkips) {
  TempFolder outside;
  write_file(outside.path() / "secret.md", "outside the chosen folder");
  const fs::path top = files / "Notes";
  write_file(top / "top.md", "at the top\r\n");
  write_file(top / "other.MARKDOWN", "upper-case extension");
  write_file(top / "plain.txt", "text");
  write_file(top / "image.png", "not a note");
  write_file(top / "a" / "one.md", "in a");
  write_file(top / "a" / "b" / "c" / "two.MD", "in a/b/c");
  write_file(top / "a" / "latin1.md", "caf\xe9");
  write_file(top / "images" / "logo.png", "no notes at any depth");
  fs::create_directories(top / "empty" / "inner");
  write_file(top / ".git" / "notes.md", "in a dot-folder");
  write_file(top / ".hidden.md", "a dot-file");
  // A link to a file outside the chosen folder is reported as "link" and not read.
  fs::create_symlink(outside.path() / "secret.md", top / "link.md");
  // The linked folder shows up neither in the library nor in the skipped list below.
  fs::create_directory_symlink(outside.path(), top / "linked folder");
  {
    std::ofstream big(top / "big.md", std::ios::binary);
  }
  // Extending an empty file makes it one byte past the limit without writing the bytes one by one.
  fs::resize_file(top / "big.md", kMaxImportFileBytes + 1);

  auto summary = import_library(*connection, top);
  ASSERT_TRUE(summary) << summary.error();
  // Files at the top go into a folder named after the chosen folder. Subfolders become top-level
  // folders named by their path below it, each with its parent. "images", which holds only a .png,
  // gets no folder, while the empty "empty/inner" does. A .md file keeps only its title, and other
  // extensions show after it.
  EXPECT_EQ(library(), "folder Notes <- -\n"
                       "folder a <- -\n"
                       "folder a/b <- a\n"
                       "folder a/b/c <- a/b\n"
                       "folder empty <- -\n"
                       "folder empty/inner <- empty\n"
                       "note Notes | other.MARKDOWN | upper-case extension\n"
                       "note Notes | plain.txt | text\n"
                       "note Notes | top | at the top\r\n\n"
                       "note a | one | in a\n"
                       "note a/b/c | two.MD | in a/b/c");
  EXPECT_EQ(summary->notes, 5u);
  EXPECT_EQ(summary->folders, 6u);
  std::vector<std::string> skipped;
  // Sorted because the order of the skipped list is not part of what is checked.
  for (const auto& skip : summary->skipped) skipped.push_back(skip.path + ": " + std::string(wire_name(skip.reason)));
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (std::vector<std::string>{".git: hidden", ".hidden.md: hidden", "a/latin1.md: not-text",
                                               "big.md: too-large", "link.md: link"}));
  EXPECT_EQ(summary->skipped_total, 5u);
  // Its notes' text is marked as imported, and no version is kept of
  // anything: nothing was replaced.
  EXPECT_EQ(text("SELECT group_concat(DISTINCT coalesce(change_reason, '-')) FROM note"), "imported");
  EXPECT_EQ(text("SELECT count(*) FROM note_version"), "0");
  EXPECT_TRUE(search_index_exact());
  EXPECT_EQ(text("SELECT group_concat(title) FROM note_search WHERE note_search MATCH '\"a/b/c\"'"), "two");
  // The deferred search work is empty when the import returns, and the index already holds the new
  // notes.
  EXPECT_EQ(text("SELECT count(*) FROM note_search_deferred"), "0");
}

// A note counts as a duplicate only if the folder, title and text all match. The existing folder
// 'a' (id 7) is reused. No top-level file is present, so no "Notes" folder is made and only a/b
// counts.
TEST_F(ImportLibrary, AddsANoteAlreadyThereOnlyOnceAndFillsAnExistingFolder) {
  ASSERT_TRUE(exec("INSERT INTO folders (id, name, date_created) VALUES (7, 'a', '2024-01-01');"
                   "INSERT INTO note (folder_id, title, content, date_created) VALUES (7, 'one', 'in a', '2024-01-01')"));
  const fs::path top = files / "Notes";
  write_file(top / "a" / "one.md", "in a");
  write_file(top / "a" / "two.md", "new");
  write_file(top / "a" / "b" / "one.md", "same title and text, other folder");
  auto first = import_library(*connection, top);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->notes, 2u);
  EXPECT_EQ(first->duplicates, 1u);
  // Second run: one.md's new text makes it a new note, while two.md and a/b/one.md, both imported
  // by the first run, are now duplicates.
  EXPECT_EQ(first->folders, 1u);  // a/b; "a" was there
  write_file(top / "a" / "one.md", "in a, edited");
  auto second = import_library(*connection, top);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->notes, 1u);  // the edited text is a note of its own
  EXPECT_EQ(second->duplicates, 2u);
  EXPECT_EQ(text("SELECT group_concat(f.name || ':' || n.content, ' | ') FROM note n JOIN folders f ON f.id = n.folder_id "
                 "ORDER BY n.id"),
            "a:in a | a:new | a/b:same title and text, other folder | a:in a, edited");
  EXPECT_TRUE(search_index_exact());
}

TEST_F(ImportLibrary, FindsDuplicatesInALargeFolderByIndex) {
  // 2,000 notes in one folder, imported twice: the second run checks every
  // note against a full folder, and no statement of the import scans.
  for (int i = 0; i < 2000; ++i) write_file(files / "One" / ("note " + std::to_string(i) + ".md"), "same text");
  auto first = import_library(*connection, files / "One");
  ASSERT_TRUE(first) << first.error();
  auto second = import_library(*connection, files / "One");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(first->notes, 2000u);
  EXPECT_EQ(second->duplicates, 2000u);
  // scan_steps is 0 for both runs: the duplicate lookups against 2,000 notes with the same text
  // used no full scan.
  EXPECT_EQ(second->scan_steps, 0);
  EXPECT_EQ(first->scan_steps, 0);
}

TEST_F(ImportLibrary, ImportsWhatOneStatementCouldNotInTenSeconds) {
  // 12 MB of text in 3,000 files over a deep tree: far past what one
  // statement of the page could file within its budget.
  std::string text_block;
  // Builds a block of about 4,000 bytes. Each file gets it with its own number in front, so no two
  // notes are duplicates.
  for (int i = 0; text_block.size() < 4000; ++i) text_block += "word" + std::to_string(i * 7919 % 10007) + " std::vector ";
  for (int i = 0; i < 3000; ++i) {
    fs::path dir = files / "big";
    // The depth is i % 10 and the folder names vary with i % 7, giving many folder paths up to ten
    // levels deep.
    for (int level = 0; level < i % 10; ++level) dir /= "level" + std::to_string(level) + "-" + std::to_string(i % 7);
    write_file(dir / ("README " + std::to_string(i) + ".md"), std::to_string(i) + " " + text_block);
  }
  auto summary = import_library(*connection, files / "big");
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->notes, 3000u);
  // Every note is findable, so the import finished its indexing too, although it took far longer
  // than one statement's time budget.
  EXPECT_EQ(text("SELECT count(*) FROM note_search WHERE note_search MATCH 'vector'"), "3000");
  EXPECT_TRUE(search_index_exact());
}

TEST_F(ImportLibrary, CancelledAddsNothingAndKeepsTheSearchIndexExact) {
  ASSERT_TRUE(exec("INSERT INTO folders (id, name, date_created) VALUES (1, 'kept', '2024-01-01');"
                   "INSERT INTO note (folder_id, title, content, date_created) VALUES (1, 'kept', 'kept text', '2024-01-01')"));
  for (int i = 0; i < 50; ++i) write_file(files / "Notes" / ("sub" + std::to_string(i % 5)) / ("n" + std::to_string(i) + ".md"), "text");
  const std::string before = library();
  // Cancels once in each phase: at the 20th note while importing, or at the first Indexing report.
  // Both must leave the library and the search index exactly as before.
  for (const Phase phase : {Phase::Importing, Phase::Indexing}) {
    SCOPED_TRACE(wire_name(phase));
    std::atomic<bool> cancel = false;
    JobControl control;
    control.cancel = &cancel;
    control.progress = [&](const Progress& progress) {
      if (progress.phase == phase && (phase == Phase::Indexing || progress.done == 20)) cancel = true;
    };
    auto summary = import_library(*connection, files / "Notes", control);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_TRUE(summary->cancelled);
    EXPECT_EQ(library(), before);
    EXPECT_TRUE(search_index_exact());
    EXPECT_EQ(text("SELECT count(*) FROM note_search_deferred"), "0");
  }
  // A later note is indexed by the trigger as ever.
  ASSERT_TRUE(exec("INSERT INTO note (folder_id, title, content, date_created) VALUES (1, 'later', 'findable', '2024-01-01')"));
  EXPECT_EQ(text("SELECT title FROM note_search WHERE note_search MATCH 'findable'"), "later");
}

TEST_F(ImportLibrary, LetsAWriteMadeMeanwhileWaitAndGoIn) {
  for (int i = 0; i < 20; ++i) write_file(files / "Notes" / ("n" + std::to_string(i) + ".md"), "text");
  ASSERT_TRUE(exec("INSERT INTO folders (id, name, date_created) VALUES (1, 'kept', '2024-01-01')"));
  std::thread save;
  bool saved = false;
  JobControl control;
  control.progress = [&](const Progress& progress) {
    // save.joinable() makes sure only one writer thread is started. The sleep keeps the import
    // waiting in its callback for 500 ms longer than the busy timeout.
    if (progress.phase != Phase::Importing || progress.done != 10 || save.joinable()) return;
    // A page's save on its own connection, while the import holds the lock
    // for longer than the ordinary busy timeout.
    save = std::thread([&] {
      auto page = database::Connection::open(file);
      saved = page && database::execute_query(*page.value(),
                                              "INSERT INTO note (folder_id, title, content, date_created) "
                                              "VALUES (1, 'saved', 'meanwhile', '2024-01-01')",
                                              nlohmann::json::array());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(database::kBusyTimeoutMs + 500));
  };
  auto summary = import_library(*connection, files / "Notes", control);
  ASSERT_TRUE(summary) << summary.error();
  // Joined only after the import returns, since the thread's insert can finish only once the
  // import lets it in.
  save.join();
  EXPECT_TRUE(saved);
  // Twenty imported notes plus the one saved meanwhile.
  EXPECT_EQ(text("SELECT count(*) FROM note"), "21");
  EXPECT_TRUE(search_index_exact());
}

// The import watches for a cancel through the connection's own progress
// handler, so the connection keeps its checks and time budget afterwards.
TEST_F(ImportLibrary, LeavesTheConnectionsTimeBudgetInPlace) {
  // A connection whose statements may each run for 50 ms. After the import, a long query on it
  // must still be interrupted with that budget's message.
  auto opened = database::Connection::open(file, std::chrono::milliseconds(50));
  ASSERT_TRUE(opened) << opened.error();
  write_file(files / "Notes" / "one.md", "one");
  auto imported = import_library(*opened.value(), files / "Notes");
  ASSERT_TRUE(imported) << imported.error();
  // Counting to 100,000,000 with a recursive CTE takes far longer than 50 ms.
  auto long_one = database::execute_query(
      *opened.value(), "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000000) SELECT count(*) FROM c",
      nlohmann::json::array());
  ASSERT_FALSE(long_one);
  EXPECT_EQ(long_one.error(), "statement interrupted: it ran longer than the 50 ms one statement may take");
}

TEST_F(ImportLibrary, RefusesATreeTooLargeAsAWholeAndWhatIsNotAFolder) {
  for (int i = 0; i < 5; ++i) write_file(files / "sub" / (std::to_string(i) + ".md"), "xx");
  // The limits are {entries, bytes}. Five files plus "sub" make six entries, so a limit of 6
  // passes and a limit of 5 is refused.
  EXPECT_TRUE(import_library(*connection, files, {}, {6, kMaxImportBytes}));
  auto entries = import_library(*connection, files, {}, {5, kMaxImportBytes});
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error(), "The chosen folder holds more than 5 files and folders; choose a smaller one");
  auto bytes = import_library(*connection, files, {}, {100, 2 * 1024 * 1024});
  EXPECT_TRUE(bytes);
  // A 2 MB file added to the 10 bytes of notes already there pushes the total over the 2 MB limit.
  write_file(files / "sub" / "big.md", std::string(2 * 1024 * 1024, 'x'));
  bytes = import_library(*connection, files, {}, {100, 2 * 1024 * 1024});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "The chosen folder holds more than 2 MB of notes; choose a smaller one");
  // A plain file and a path that does not exist are both refused as folders that cannot be read.
  for (const fs::path& path : {files / "sub" / "0.md", files / "missing"}) {
    SCOPED_TRACE(path.string());
    auto refused = import_library(*connection, path);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("The chosen folder could not be read")) << refused.error();
  }
}

// Imports a tree and exports it again; the bytes, upper-case extensions, CRLF, non-ASCII names and
// the empty folder must all come back.
TEST_F(ImportLibrary, GivesBackTheSameTreeThroughAnExport) {
  const fs::path top = files / "Collection";
  write_file(top / "README.md", "# top\n");
  write_file(top / "pkg" / "README.MD", "upper case\r\n");
  write_file(top / "pkg" / "CHANGELOG.markdown", "## 1.0\n");
  write_file(top / "pkg" / "docs" / "guide.txt", "plain text 🙂");
  write_file(top / "pkg" / "docs" / "deep" / "er" / "Grüße.md", "naïve");
  fs::create_directories(top / "pkg" / "empty");
  fs::create_directories(files / "out");
  auto imported = import_library(*connection, top);
  ASSERT_TRUE(imported) << imported.error();
  auto exported = export_library(*connection, files / "out", kNow);
  ASSERT_TRUE(exported) << exported.error();
  auto expected = tree_of(top);
  std::map<std::string, std::string> within;
  // The files at the top come back in a folder named after the chosen one.
  for (const auto& [path, bytes] : expected) within[path.find('/') == std::string::npos ? "Collection/" + path : path] = bytes;
  // The chosen folder itself comes back as a folder, which tree_of(top) does not list, because it
  // walks below the top.
  within["Collection/"] = "";
  EXPECT_EQ(tree_of(files / "out" / exported->folder_name), within);
}

}  // namespace
}  // namespace lumra::library
