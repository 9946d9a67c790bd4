/*
 * Tests the line that stores a note's id in its file. with_identity writes "lumra-id: <id>" as the
 * first line of a front-matter block, and without_identity takes it out again to give back the
 * note's text. The first test checks exact files and round trips, the second reads files changed
 * by hand, and the third checks generated ids.
 */
#include "sync/identity_line.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lumra::sync {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kOther = "fedcba9876543210fedcba9876543210";
const std::string kBom = "\xEF\xBB\xBF";

// A closed block ("---", then "---" or "...") takes the id as its first line. Anything else gets a
// new block in front: an empty block, a block that never closes, a rule with trailing spaces. The
// new block's line endings follow the text's first line, and a byte-order mark stays before it.
TEST(IdentityLine, RoundTripsEveryContentExactly) {
  const struct {
    const char* what;
    std::string content;
    std::string file;  // what with_identity writes
  } cases[] = {
      {"plain text", "# Title\nbody\n", "---\nlumra-id: " + kId + "\n---\n# Title\nbody\n"},
      {"empty note", "", "---\nlumra-id: " + kId + "\n---\n"},
      {"no final newline", "one line", "---\nlumra-id: " + kId + "\n---\none line"},
      {"front matter", "---\ntags: [rust]\n---\nbody", "---\nlumra-id: " + kId + "\ntags: [rust]\n---\nbody"},
      {"front matter closed by dots", "---\na: 1\n...\nbody", "---\nlumra-id: " + kId + "\na: 1\n...\nbody"},
      {"front matter at the end", "---\na: 1\n---", "---\nlumra-id: " + kId + "\na: 1\n---"},
      {"empty front matter", "---\n---\nbody", "---\nlumra-id: " + kId + "\n---\n---\n---\nbody"},
      {"rule that never closes", "---\nnot front matter\n", "---\nlumra-id: " + kId + "\n---\n---\nnot front matter\n"},
      {"rule without newline", "---", "---\nlumra-id: " + kId + "\n---\n---"},
      {"rule with spaces", "--- \na: 1\n---\n", "---\nlumra-id: " + kId + "\n---\n--- \na: 1\n---\n"},
      {"CRLF text", "a\r\nb\r\n", "---\r\nlumra-id: " + kId + "\r\n---\r\na\r\nb\r\n"},
      {"CRLF front matter", "---\r\na: 1\r\n---\r\nb", "---\r\nlumra-id: " + kId + "\r\na: 1\r\n---\r\nb"},
      {"byte-order mark", kBom + "text", kBom + "---\nlumra-id: " + kId + "\n---\ntext"},
      {"mark and front matter", kBom + "---\na: 1\n---\n", kBom + "---\nlumra-id: " + kId + "\na: 1\n---\n"},
      {"our line typed in front matter", "---\nlumra-id: " + kOther + "\n---\n",
       "---\nlumra-id: " + kId + "\n\\lumra-id: " + kOther + "\n---\n"},
      {"escaped line typed", "---\n\\\\lumra-id: x\n---\n", "---\nlumra-id: " + kId + "\n\\\\\\lumra-id: x\n---\n"},
      {"our block typed as text", "---\nlumra-id: " + kOther + "\n---\nbody",
       "---\nlumra-id: " + kId + "\n\\lumra-id: " + kOther + "\n---\nbody"},
      {"our line typed in the body", "text\nlumra-id: " + kOther + "\n",
       "---\nlumra-id: " + kId + "\n---\ntext\nlumra-id: " + kOther + "\n"},
  };
  // A "lumra-id:" line already typed in the block is kept by one more leading backslash. A line
  // that already starts with backslashes gains one more, so two become three and reading can strip
  // exactly one. Body lines need no escaping, since only the block is read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = with_identity(c.content, kId);
    EXPECT_EQ(file, c.file);
    const IdentifiedText read = without_identity(file);
    EXPECT_EQ(read.id, kId);
    EXPECT_EQ(read.content, c.content);
    // Written again, the file is the same: no line piles up.
    EXPECT_EQ(with_identity(read.content, kId), file);
  }
}

// Reading finds id lines anywhere in a closed block at the start and removes all of them, valid or
// damaged. It keeps the first valid id, lower-cased, with spaces around it allowed. A block left
// empty is dropped with its rules, as "line duplicated" gives "body". Body lines and blocks that
// never close are left alone, and either line ending reads.
TEST(IdentityLine, ReadsFilesEditedByHand) {
  const struct {
    const char* what;
    std::string file;
    std::optional<std::string> id;
    std::string content;
  } cases[] = {
      {"never written by us", "# Plain\n", std::nullopt, "# Plain\n"},
      {"line removed", "---\ntags: x\n---\nbody", std::nullopt, "---\ntags: x\n---\nbody"},
      {"line moved down", "---\ntags: x\nlumra-id: " + kId + "\n---\nbody", kId, "---\ntags: x\n---\nbody"},
      {"line duplicated", "---\nlumra-id: " + kId + "\nlumra-id: " + kId + "\n---\nbody", kId, "body"},
      {"two ids, the first wins", "---\nlumra-id: " + kId + "\na: 1\nlumra-id: " + kOther + "\n---\n", kId,
       "---\na: 1\n---\n"},
      {"upper-case digits and spaces",
       "---\nlumra-id:   " + std::string("0123456789ABCDEF0123456789ABCDEF") + " \t\n---\n", kId, ""},
      {"damaged id", "---\nlumra-id: 0123\n---\nbody", std::nullopt, "body"},
      {"damaged first, valid later", "---\nlumra-id: zz\nlumra-id: " + kOther + "\nb: 2\n---\n", kOther,
       "---\nb: 2\n---\n"},
      {"line moved into the body", "text\nlumra-id: " + kId + "\n", std::nullopt, "text\nlumra-id: " + kId + "\n"},
      {"block never closed", "---\nlumra-id: " + kId + "\nbody", std::nullopt, "---\nlumra-id: " + kId + "\nbody"},
      {"CRLF turned to LF", "---\nlumra-id: " + kId + "\n---\na\nb\n", kId, "a\nb\n"},
      {"LF turned to CRLF", "---\r\nlumra-id: " + kId + "\r\n---\r\na\r\n", kId, "a\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const IdentifiedText read = without_identity(c.file);
    EXPECT_EQ(read.id, c.id);
    EXPECT_EQ(read.content, c.content);
  }
}

// 100 new ids must all pass is_note_id and all differ. The refused list shows the form: empty,
// short, upper-case and a non-hex letter all fail, though reading a file accepts upper-case
// digits.
TEST(NoteId, NewIdsAreValidAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = new_note_id();
    EXPECT_TRUE(is_note_id(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
  for (const char* bad : {"", "0123", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdeg"}) {
    EXPECT_FALSE(is_note_id(bad)) << bad;
  }
}

}  // namespace
}  // namespace lumra::sync
