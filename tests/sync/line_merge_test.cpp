/*
 * Tests merge_lines, a line-by-line three-way merge of two edits of one base text. Changes that do
 * not overlap are combined. Overlapping or touching ones become a block holding ours, then theirs,
 * between marker lines labelled with the last two arguments, with the base dropped. The count of
 * such blocks is returned.
 */
#include "sync/line_merge.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumra::sync {
namespace {

// Edits on adjacent lines touch and conflict, while edits with a line between them merge. An edit
// against a deletion keeps an empty theirs part. A change of line ending or final newline on one
// side combines with a text edit on the other, so "theirs turned to CRLF" gives "A\r\nb\r\n".
TEST(MergeLines, MergesWhatDoesNotOverlapAndKeepsBothSidesOfWhatDoes) {
  const struct {
    const char* what;
    std::string base, ours, theirs, merged;
    std::size_t conflicts;
  } cases[] = {
      {"nothing changed", "a\nb\n", "a\nb\n", "a\nb\n", "a\nb\n", 0},
      {"only ours changed", "a\nb\n", "A\nb\n", "a\nb\n", "A\nb\n", 0},
      {"only theirs changed", "a\nb\n", "a\nb\n", "a\nB\n", "a\nB\n", 0},
      {"different lines", "a\nb\nc\nd\n", "A\nb\nc\nd\n", "a\nb\nc\nD\n", "A\nb\nc\nD\n", 0},
      {"insertions apart", "a\nb\nc\n", "x\na\nb\nc\n", "a\nb\nc\ny\n", "x\na\nb\nc\ny\n", 0},
      {"one deletes, one edits elsewhere", "a\nb\nc\nd\n", "a\nc\nd\n", "a\nb\nc\nD\n", "a\nc\nD\n", 0},
      {"the same edit on both", "a\nb\nc\n", "a\nB\nc\n", "a\nB\nc\n", "a\nB\nc\n", 0},
      {"both delete everything", "a\nb\n", "", "", "", 0},
      {"from an empty base", "", "a\n", "", "a\n", 0},
      {"overlapping edits", "a\nb\nc\n", "a\nours\nc\n", "a\ntheirs\nc\n",
       "a\n<<<<<<< here\nours\n=======\ntheirs\n>>>>>>> there\nc\n", 1},
      {"both add at the end", "a\n", "a\nx\n", "a\ny\n", "a\n<<<<<<< here\nx\n=======\ny\n>>>>>>> there\n", 1},
      {"both write a new note", "", "x\n", "y\n", "<<<<<<< here\nx\n=======\ny\n>>>>>>> there\n", 1},
      {"edit against deletion", "a\nb\nc\n", "a\nB\nc\n", "a\nc\n", "a\n<<<<<<< here\nB\n=======\n>>>>>>> there\nc\n",
       1},
      {"two conflicts, a merge between", "1\n2\n3\n4\n5\n", "A\n2\n3\n4\nE\n", "a\n2\nC\n4\ne\n",
       "<<<<<<< here\nA\n=======\na\n>>>>>>> there\n2\nC\n4\n<<<<<<< here\nE\n=======\ne\n>>>>>>> there\n", 2},
      {"adjacent edits touch", "a\nb\n", "A\nb\n", "a\nB\n", "<<<<<<< here\nA\nb\n=======\na\nB\n>>>>>>> there\n", 1},
      // Line endings and the final newline are changes of their own.
      {"theirs turned to CRLF", "a\nb\n", "A\nb\n", "a\r\nb\r\n", "A\r\nb\r\n", 0},
      {"ours is CRLF, theirs edits", "a\r\nb\r\n", "a\r\nb\r\n", "a\r\nB\r\n", "a\r\nB\r\n", 0},
      {"CRLF kept through a merge", "a\r\nb\r\nc\r\n", "A\r\nb\r\nc\r\n", "a\r\nb\r\nC\r\n", "A\r\nb\r\nC\r\n", 0},
      {"theirs adds the final newline", "a\nb", "A\nb", "a\nb\n", "A\nb\n", 0},
      {"ours drops it, theirs edits", "a\nb\n", "a\nb", "a\nB\n", "a\nB", 0},
      {"appending after a missing newline", "a", "a\nb", "A", "<<<<<<< here\na\nb\n=======\nA\n>>>>>>> there", 1},
      {"blank lines count", "a\n\nb\n", "a\nb\n", "a\n\nb\nc\n", "a\nb\nc\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MergedText merged = merge_lines(c.base, c.ours, c.theirs, "here", "there");
    EXPECT_EQ(merged.text, c.merged);
    EXPECT_EQ(merged.conflicts, c.conflicts);
  }
}

TEST(MergeLines, LongTextsWithEditsFarApartMerge) {
  std::string base, ours, theirs, expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    base += line;
    ours += i == 10 ? "ours\n" : line;
    theirs += i % 1000 == 999 ? "theirs " + std::to_string(i) + "\n" : line;
    expected += i == 10 ? "ours\n" : i % 1000 == 999 ? "theirs " + std::to_string(i) + "\n" : line;
  }
  const MergedText merged = merge_lines(base, ours, theirs, "here", "there");
  EXPECT_EQ(merged.conflicts, 0u);
  EXPECT_EQ(merged.text, expected);
}

TEST(MergeLines, TextsTooDifferentToDiffStillLoseNothing) {
  // Every line differs on both sides: past the diff's bound the whole text
  // is one conflict with both sides kept.
  std::string base, ours, theirs;
  // Each side gives every line a different first letter, so no line matches anywhere.
  for (int i = 0; i < 3000; ++i) {
    const std::string number = std::to_string(i) + "\n";
    base.append("b").append(number);
    ours.append("o").append(number);
    theirs.append("t").append(number);
  }
  const MergedText merged = merge_lines(base, ours, theirs, "here", "there");
  EXPECT_EQ(merged.conflicts, 1u);
  // Ours in full, then theirs, with no base text kept.
  std::string expected = "<<<<<<< here\n";
  expected.append(ours).append("=======\n").append(theirs).append(">>>>>>> there\n");
  EXPECT_EQ(merged.text, expected);
}

}  // namespace
}  // namespace lumra::sync
