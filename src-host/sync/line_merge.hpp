#pragma once
// Three-way merge of two texts edited from one base, line by line: edits
// that touch different lines both apply, the same edit on both sides applies
// once, and edits that overlap keep both sides between conflict markers, so
// no text is lost. Lines compare without their ending: a side that changed
// every ending (CRLF <-> LF) or only the final newline changes just that,
// and the result has one ending throughout (a text of mixed endings comes
// out with its first line's). Pure; thread-safe.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumra::sync {

struct MergedText {
  std::string text;
  std::size_t conflicts = 0;  // overlapping edits, each kept as both sides between markers
};

// Conflicts read
//   <<<<<<< ours_label
//   (our lines)
//   =======
//   (their lines)
//   >>>>>>> theirs_label
MergedText merge_lines(std::string_view base, std::string_view ours, std::string_view theirs,
                       std::string_view ours_label, std::string_view theirs_label);

}  // namespace lumra::sync
