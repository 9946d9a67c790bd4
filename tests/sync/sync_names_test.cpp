/*
 * Checks classify_path, which sorts a relative path into note, directory, ignored, conflict copy
 * or other, and for a conflict copy names the note it was copied from. It also checks
 * own_temporary_name, the temporary-file name the program recognises as its own. Every case goes
 * through expect_classes, which compares both the kind and the original name, so each case pins
 * down both at once.
 */
#include "sync/sync_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumra::sync {
namespace {

// original stays empty for every expected kind except conflict_copy, so leaving it out also checks
// that no original is reported.
struct NameCase {
  std::string path;
  bool is_directory;
  PathKind kind;
  std::string original = {};
};

void expect_classes(std::initializer_list<NameCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PathClass found = classify_path(c.path, c.is_directory);
    EXPECT_EQ(found.kind, c.kind);
    EXPECT_EQ(found.original, c.original);
  }
}

// Note extensions match in any case and include .markdown and .txt. A dot-leading part anywhere,
// an empty part, an empty path or a .. part makes a path other, even when it ends in .md.
TEST(ClassifyPath, NotesFoldersAndEverythingElse) {
  expect_classes({
      {"Borrowing.md", false, PathKind::note},
      {"rust/async/Pinning.MD", false, PathKind::note},
      {"Old notes.markdown", false, PathKind::note},
      {"plain.txt", false, PathKind::note},
      {"rust", true, PathKind::directory},
      {"rust/async", true, PathKind::directory},
      {"picture.png", false, PathKind::other},
      {"README", false, PathKind::other},
      {"notes.md", true, PathKind::directory},  // a folder named like a note is a folder
      {".hidden.md", false, PathKind::other},
      {".obsidian", true, PathKind::other},
      {".obsidian/workspace.md", false, PathKind::other},
      {"a/.config/x.md", false, PathKind::other},
      {".gitignore", false, PathKind::other},
      {"", false, PathKind::other},
      {"a//b.md", false, PathKind::other},
      {"../b.md", false, PathKind::other},
  });
}

// Leftovers of sync engines, version control, editors, office suites and the operating system are
// ignored at any depth, including everything under .git and .stversions, and Thumbs.db matches in
// any case. Only exact names and shapes count: 4914, syncthing.md, Thumbs.db.md and swp.md are
// ordinary files.
TEST(ClassifyPath, EnginesAndEditorsFilesAreIgnored) {
  expect_classes({
      {".syncthing.Borrowing.md.tmp", false, PathKind::ignored},
      {"rust/~syncthing~Borrowing.md.tmp", false, PathKind::ignored},
      {".stfolder", true, PathKind::ignored},
      {".stfolder", false, PathKind::ignored},
      {".stignore", false, PathKind::ignored},
      {".stversions", true, PathKind::ignored},
      {".stversions/Borrowing~20261217-120102.md", false, PathKind::ignored},
      {".git", true, PathKind::ignored},
      {".git/refs/heads/main", false, PathKind::ignored},
      {"sub/.git/HEAD", false, PathKind::ignored},
      {"Borrowing.md.part", false, PathKind::ignored},
      {"Borrowing.md.crdownload", false, PathKind::ignored},
      {".~lock.Borrowing.md#", false, PathKind::ignored},
      {"Borrowing.md.swp", false, PathKind::ignored},
      {".Borrowing.md.swp", false, PathKind::ignored},
      {".Borrowing.md.swx", false, PathKind::ignored},
      {"Borrowing.md~", false, PathKind::ignored},
      {".#Borrowing.md", false, PathKind::ignored},
      {"4913", false, PathKind::ignored},
      {"rust/4913", false, PathKind::ignored},
      {".DS_Store", false, PathKind::ignored},
      {"Thumbs.db", false, PathKind::ignored},
      {"thumbs.DB", false, PathKind::ignored},
      {"Desktop.ini", false, PathKind::ignored},
      {"~$Borrowing.md", false, PathKind::ignored},
      {own_temporary_name("0123abcd"), false, PathKind::ignored},
      {"rust/" + own_temporary_name("0123abcd"), false, PathKind::ignored},
      // Near misses are files like any other.
      {"4914", false, PathKind::other},
      {"syncthing.md", false, PathKind::note},
      {"Thumbs.db.md", false, PathKind::note},
      {"swp.md", false, PathKind::note},
  });
}

// The original drops every conflict marker and keeps the directory and extension, so
// n.sync-conflict-...-ABCDEFG.sync-conflict-...-BBBBBBB.md gives n.md. A sync-conflict stamp needs
// a date-time pair and a suffix without lower-case letters, and a parenthesised marker needs
// conflicted copy followed by a date, with an owner and a counter allowed.
TEST(ClassifyPath, ConflictCopiesNameTheirNote) {
  expect_classes({
      {"Borrowing.sync-conflict-20261217-120102-ABCDEFG.md", false, PathKind::conflict_copy, "Borrowing.md"},
      {"rust/a.b.sync-conflict-20261217-120102-Z2Y3X4W.markdown", false, PathKind::conflict_copy, "rust/a.b.markdown"},
      // A copy of a copy belongs to the first note.
      {"n.sync-conflict-20261217-120102-ABCDEFG.sync-conflict-20261218-090000-BBBBBBB.md", false,
       PathKind::conflict_copy, "n.md"},
      {"Borrowing (conflicted copy 2026-12-17).md", false, PathKind::conflict_copy, "Borrowing.md"},
      {"Borrowing (Bob's conflicted copy 2026-12-17).md", false, PathKind::conflict_copy, "Borrowing.md"},
      {"Borrowing (Bob\u2019s conflicted copy 2026-12-17 (1)).md", false, PathKind::conflict_copy, "Borrowing.md"},
      {"x/Borrowing (conflicted copy 2026-12-17 120102).md", false, PathKind::conflict_copy, "x/Borrowing.md"},
      {"Borrowing (draft) (conflicted copy 2026-12-17).md", false, PathKind::conflict_copy, "Borrowing (draft).md"},
      {"Borrowing_conflict-20261217-120102.md", false, PathKind::conflict_copy, "Borrowing.md"},
      // A copy of something that is not a note is not ours to handle.
      {"photo.sync-conflict-20261217-120102-ABCDEFG.png", false, PathKind::other},
      {"photo (conflicted copy 2026-12-17).jpg", false, PathKind::other},
      // Names that only look like copies are notes.
      {"Borrowing.sync-conflict-2026-12-17.md", false, PathKind::note},
      {"Borrowing.sync-conflict-20261217-120102-abcdefg.md", false, PathKind::note},
      {"Why (conflicted copy) happens.md", false, PathKind::note},
      {"Borrowing (my conflicted copy notes).md", false, PathKind::note},
      {"Borrowing (conflicted copy of Ann).md", false, PathKind::note},
  });
}

// own_temporary_name holds no .md, so it never looks like a note, and the engines' temporary names
// are not taken as the program's own.
TEST(OwnTemporaryName, IsRecognisedAndCarriesNoNoteName) {
  const std::string name = own_temporary_name("00ff");
  EXPECT_TRUE(is_own_temporary_name(name));
  EXPECT_EQ(name.find(".md"), std::string::npos);
  EXPECT_FALSE(is_own_temporary_name(".syncthing.Borrowing.md.tmp"));
  EXPECT_FALSE(is_own_temporary_name("~syncthing~Borrowing.md.tmp"));
}

}  // namespace
}  // namespace lumra::sync
