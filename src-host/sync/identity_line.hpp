#pragma once
// A note's identity in its file: one front-matter line
//
//   lumra-id: 0123456789abcdef0123456789abcdef
//
// (32 lowercase hex digits, random), so that a note renamed or moved by
// hand in the folder is still the same note. The line is added when the
// file is written and taken off when it is read; the note's text in the
// library never holds it, and read(write(text)) == text for every text:
// - A text that opens with YAML front matter (a "---" line, at least one
//   line, then a "---" or "..." line) gets the line first inside it.
//   Otherwise (no front matter, an empty one, "---" that never closes) a
//   block of only our line is put before the text.
// - Inside a front matter the text already has, a line of the user's that
//   starts like ours ("lumra-id:") gets one "\" before it, and loses one
//   when read, so it is never taken for ours.
// - The line takes the text's line ending (CRLF or LF); a byte-order mark
//   stays first.
// Reading a file edited by hand takes our line from anywhere in the front
// matter, the first one whose id is valid giving the id; every one of them
// goes from the text. Functions only; thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace lumra::sync {

// A new random id.
std::string new_note_id();
bool is_note_id(std::string_view id);

// `content` as it is written to the file, carrying `id` (a valid id).
std::string with_identity(std::string_view content, std::string_view id);

struct IdentifiedText {
  std::optional<std::string> id;  // none: no line, or none with a valid id
  std::string content;
};

// A file's bytes as the note's id and text.
IdentifiedText without_identity(std::string_view file);

}  // namespace lumra::sync
