/*
 * Checks the path guards. path_parts splits a relative path into its parts and refuses malformed
 * ones or any that could step out of the root. check_sync_root refuses a sync folder that is, lies
 * under or holds the data folder, and SyncRoot opens folders under an opened root without
 * following any link. judge_vanished with look_at_root tells vanished files in place from a root
 * that has gone or been replaced. The tests build real folders and links in a temporary folder, so
 * they go through the filesystem rather than string matching alone.
 */
#include "sync/sync_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "database/fixtures.hpp"

namespace lumra::sync {
namespace {

namespace fs = std::filesystem;
using database::testing::TempFolder;

// The empty path names the root and is accepted. Absolute paths, ., .. and empty parts, a trailing
// slash and an embedded NUL are refused, and a 256-byte name is refused where a 255-byte one
// passes. Space and backslash are ordinary characters.
TEST(PathParts, AcceptsPlainRelativePathsOnly) {
  const struct {
    std::string path;
    bool ok;
  } cases[] = {
      {"a.md", true},
      {"rust/async/Pinning.md", true},
      {"", true},  // the root itself
      {"with space/and\\backslash.md", true},
      {"/etc/passwd", false},
      {"../outside.md", false},
      {"a/../../outside.md", false},
      {"a/./b.md", false},
      {"a//b.md", false},
      {"a/", false},
      {std::string("a\0b.md", 6), false},
      {std::string(256, 'x'), false},
      {std::string(255, 'x'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_parts(c.path).ok(), c.ok);
  }
  EXPECT_EQ(path_parts("rust/async/Pinning.md").value(), (std::vector<std::string>{"rust", "async", "Pinning.md"}));
}

TEST(CheckSyncRoot, RefusesAFolderInsideOrAroundTheDataFolder) {
  TempFolder home;
  const fs::path data = home.path() / "lumra";
  fs::create_directories(data / "inner");
  // lumra-sync shares a name prefix with lumra yet is accepted, so a prefix alone does not put a
  // folder inside the data folder.
  fs::create_directories(home.path() / "lumra-sync");
  fs::create_symlink(data / "inner", home.path() / "link-into-data");
  // A link into the data folder and a path through .. are both caught, so the check looks through
  // links and .. rather than at the path text.
  const struct {
    const char* what;
    fs::path root;
    std::string error;  // a part of the error text; empty when accepted
  } cases[] = {
      {"a sibling", home.path() / "lumra-sync", ""},
      {"a folder not made yet", home.path() / "later" / "notes", ""},
      {"the data folder itself", data, "inside Lumra's data folder"},
      {"below it", data / "inner", "inside Lumra's data folder"},
      {"below it by a link", home.path() / "link-into-data", "inside Lumra's data folder"},
      {"below it with ..", data / ".." / "lumra" / "inner", "inside Lumra's data folder"},
      {"above it", home.path(), "cannot hold Lumra's data folder"},
      {"relative", "notes", "full path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto checked = check_sync_root(c.root, data);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error();
    } else {
      ASSERT_FALSE(checked.ok());
      // Each refusal is matched by a fragment of its error text.
      EXPECT_NE(checked.error().find(c.error), std::string::npos) << checked.error();
    }
  }
}

TEST(SyncRoot, OpensFoldersBelowTheRootAndNeverFollowsLinks) {
  TempFolder sandbox;
  const fs::path root = sandbox.path() / "sync";
  const fs::path outside = sandbox.path() / "outside";
  fs::create_directories(root / "rust");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, root / "escape");
  fs::create_directory_symlink(root / "rust", root / "inner-link");
  std::ofstream(root / "file.md") << "x";
  auto opened = SyncRoot::open(root);
  ASSERT_TRUE(opened.ok()) << opened.error();
  // folder means the path is an existing folder, none means nothing exists there yet, and refused
  // means the lookup returned an error.
  enum Found { folder, none, refused };
  const struct {
    std::string relative;
    Found found;  // by find_folder
    bool made;    // by make_folder
  } cases[] = {
      {"", folder, true},
      {"rust", folder, true},
      {"missing/deeper", none, true},
      {"escape", refused, false},
      {"escape/made", refused, false},
      {"inner-link", refused, false},  // even one that stays inside
      {"file.md", refused, false},
      {"file.md/below", refused, false},
      {"../outside", refused, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const auto found = opened->find_folder(c.relative);
    EXPECT_EQ(!found.ok() ? refused : found.value() ? folder : none, c.found);
    // make_folder also creates missing parents, and every link is refused, even inner-link, which
    // points back inside the root.
    EXPECT_EQ(opened->make_folder(c.relative).ok(), c.made);
  }
  EXPECT_TRUE(fs::is_directory(root / "missing" / "deeper"));
  // outside stays empty, so nothing was made through the escape link.
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST(RootLook, SeesAFolderGoneOrReplaced) {
  TempFolder sandbox;
  const fs::path root = sandbox.path() / "sync";
  fs::create_directory(root);
  auto opened = SyncRoot::open(root);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(judge_vanished(1, 0, opened->look(), look_at_root(root)), VanishVerdict::delete_them);
  fs::rename(root, sandbox.path() / "moved");
  EXPECT_EQ(judge_vanished(1, 0, opened->look(), look_at_root(root)), VanishVerdict::pause_root_gone);
  // A new folder at the same path still differs from the opened root's look, so the verdict stays
  // a pause.
  fs::create_directory(root);
  EXPECT_EQ(judge_vanished(1, 0, opened->look(), look_at_root(root)), VanishVerdict::pause_root_gone);
  EXPECT_FALSE(SyncRoot::open(sandbox.path() / "missing").ok());
}

}  // namespace
}  // namespace lumra::sync
