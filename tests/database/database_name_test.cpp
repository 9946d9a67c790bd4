/*
 * Tests `file_name_of`, which accepts only a "sqlite:" URL naming a plain file in the per-user
 * folder and returns that name. It also tests that a refused load through the service creates no
 * file. A case table pairs each URL with the exact fault text, or with none for an accepted name.
 */
#include "database/database_name.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service_harness.hpp"

namespace lumra::database {
namespace {

using nlohmann::json;

TEST(DatabaseNames, OnlyPlainFileNamesOfTheFolderAreAccepted) {
  struct Case {
    std::string url;
    std::string fault;  // empty: accepted
  };
  // Where a URL breaks several rules, the expected fault shows which check comes first. A
  // separator is reported before ".." ("../../escape.db"), ".." before a leading dot (".."), and a
  // URI form before the character check ("%2e%2e%2f...").
  const std::vector<Case> cases = {
      {"sqlite:app.db", ""},
      {"sqlite:folders_lumra.db", ""},
      {"sqlite:Notes-2024.v2.sqlite", ""},
      {"sqlite:" + std::string(255, 'a'), ""},
      {"sqlite:", "the name is empty"},
      {"sqlite:" + std::string(256, 'a'), "the name is longer than 255 bytes"},
      {"sqlite:../../escape.db", "the name holds a path separator"},
      {"sqlite:/abs/path.db", "the name holds a path separator"},
      {"sqlite:nested/deeper.db", "the name holds a path separator"},
      {"sqlite:..\\up.db", "the name holds a path separator"},
      {"sqlite:./app.db", "the name holds a path separator"},
      {"sqlite::memory:", "the name holds a URI form"},
      {"sqlite:file:app.db?mode=memory", "the name holds a URI form"},
      {"sqlite:file:///etc/passwd", "the name holds a URI form"},
      {"sqlite:app.db?vfs=unix-none", "the name holds a URI form"},
      {"sqlite:%2e%2e%2fescape.db", "the name holds a URI form"},
      {"sqlite:app.db#x", "the name holds a URI form"},
      {"sqlite:..", "the name holds \"..\""},
      {"sqlite:a..db", "the name holds \"..\""},
      {"sqlite:.", "the name starts with '.'"},
      {"sqlite:.hidden.db", "the name starts with '.'"},
      {"sqlite:app.db-wal", "the name is that of SQLite's companion file"},
      {"sqlite:app.db-shm", "the name is that of SQLite's companion file"},
      {"sqlite:app.db-journal", "the name is that of SQLite's companion file"},
      {"sqlite:my notes.db", "the name holds a character other than letters, digits, '.', '_' and '-'"},
      {"sqlite:caf\xc3\xa9.db", "the name holds a character other than letters, digits, '.', '_' and '-'"},
      {"sqlite:~user.db", "the name holds a character other than letters, digits, '.', '_' and '-'"},
  };
  // Each case needs a fresh call, since the result carries either the name or the error text.
  for (const Case& c : cases) {
    // Trimmed to 60 characters so the 256-byte name does not flood the failure output.
    SCOPED_TRACE(c.url.substr(0, 60));
    const auto name = file_name_of(c.url);
    if (c.fault.empty()) {
      ASSERT_TRUE(name) << name.error();
      // `substr(7)` drops the 7 characters of "sqlite:", so an accepted name comes back exactly as
      // written.
      EXPECT_EQ(name.value(), c.url.substr(7));
    } else {
      ASSERT_FALSE(name);
      // The full text is checked: prefix, the whole URL, the specific fault and the fixed closing
      // advice.
      EXPECT_EQ(name.error(), "invalid database name: " + c.url + ": " + c.fault +
                                  "; a database name is a plain file name in the per-user folder");
    }
  }
}

TEST(DatabaseNames, OtherSchemesAreInvalidUrls) {
  // The scheme is matched case-sensitively ("SQLite:" fails). The last URL is built with its
  // length, 13 = 7 + 4 + 1 + 1, so the NUL and the 'b' after it stay in the string; a C-string
  // constructor would stop at the NUL.
  for (const std::string& url : std::vector<std::string>{"app.db", "postgres:app.db", "SQLite:app.db", std::string("sqlite:a.db\0b", 13)}) {
    SCOPED_TRACE(url);
    const auto name = file_name_of(url);
    ASSERT_FALSE(name);
    // These fail earlier than the name checks, with a different prefix that repeats the URL as
    // given.
    EXPECT_EQ(name.error(), "invalid connection url: " + url);
  }
}

TEST(DatabaseNames, ARefusedLoadCreatesNoFileAnywhere) {
  testing::ServiceHarness harness;
  const auto outside = harness.home() / "escape.db";
  // One relative escape, one absolute path outside the folder and SQLite's in-memory name.
  for (const std::string& url : std::vector<std::string>{"sqlite:../escape.db", "sqlite:" + outside.string(), std::string("sqlite::memory:")}) {
    SCOPED_TRACE(url);
    const json answer = harness.load(url);
    ASSERT_TRUE(answer.is_string());
    // The service answers with a string starting "error: " rather than throwing, and carries the
    // name fault on.
    EXPECT_TRUE(answer.get<std::string>().starts_with("error: invalid database name: ")) << answer;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  // ":memory:" must not become an ordinary file in the folder either.
  EXPECT_FALSE(std::filesystem::exists(harness.folder() / ":memory:"));
  // Only the per-user folder was made.
  EXPECT_TRUE(!std::filesystem::exists(harness.folder()) || std::filesystem::is_empty(harness.folder()));
}

}  // namespace
}  // namespace lumra::database
