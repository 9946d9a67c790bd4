/*
 * Adds and removes the note-id line in a file's front matter. front_matter finds a block between
 * "---" lines at the start of the text, after any byte-order mark. with_identity writes our line
 * first in a non-empty block, or puts a block of only our line before the text, and gives each
 * user line that starts like ours one more backslash. without_identity drops every unescaped key
 * line, takes the id from the first valid one and takes one backslash off the others, so the two
 * undo each other.
 */
#include "sync/identity_line.hpp"


#include <array>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "core/random_hex.hpp"

namespace lumra::sync {
namespace {

constexpr std::string_view kKey = "lumra-id:";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kIdDigits = 32;

struct Line {
  std::size_t begin = 0;
  std::size_t text_end = 0;  // before "\r\n" or "\n"
  std::size_t end = 0;       // after it
};

Line line_at(std::string_view text, std::size_t begin) {
  const std::size_t newline = text.find('\n', begin);
  if (newline == std::string_view::npos) return {begin, text.size(), text.size()};
  // A "\r" belongs to the ending only right before the "\n"; a last line with no newline ends at
  // the text's end with an empty ending.
  const std::size_t text_end = newline > begin && text[newline - 1] == '\r' ? newline - 1 : newline;
  return {begin, text_end, newline + 1};
}

std::string_view text_of(std::string_view text, const Line& line) {
  return text.substr(line.begin, line.text_end - line.begin);
}

std::string_view ending_of(std::string_view text, const Line& line) {
  return text.substr(line.text_end, line.end - line.text_end);
}

struct FrontMatter {
  Line opening;
  std::vector<Line> inner;
  Line closing;
};

// YAML front matter at the very start of `body`: a "---" line, then lines
// up to the first "---" or "..." line.
std::optional<FrontMatter> front_matter(std::string_view body) {
  FrontMatter found;
  found.opening = line_at(body, 0);
  // The opening "---" must end in a newline, so a text that is only "---" has no front matter.
  if (text_of(body, found.opening) != "---" || found.opening.end == found.opening.text_end) return std::nullopt;
  for (std::size_t at = found.opening.end; at < body.size();) {
    const Line line = line_at(body, at);
    const std::string_view text = text_of(body, line);
    if (text == "---" || text == "...") {
      found.closing = line;
      return found;
    }
    found.inner.push_back(line);
    at = line.end;
  }
  return std::nullopt;
}

// Backslashes before "lumra-id:" on a line of the user's: the count of
// them, or none when the line does not start like ours at all.
std::optional<std::size_t> escapes_before_key(std::string_view text) {
  // Example: two backslashes then "lumra-id:" give 2, "lumra-id: x" gives 0, and "name: x" or a
  // line of only backslashes gives none.
  const std::size_t backslashes = text.find_first_not_of('\\');
  if (backslashes == std::string_view::npos || !text.substr(backslashes).starts_with(kKey)) return std::nullopt;
  return backslashes;
}

std::optional<std::string> id_of(std::string_view text) {
  std::string_view value = text.substr(kKey.size());
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  // Spaces and tabs around the value are trimmed and A-F lowered, so "lumra-id:  ABCDEF…  " reads
  // as the lowercase id; any other character, or a length other than 32, gives no id.
  value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
  std::string id(value);
  for (char& c : id) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!is_note_id(id)) return std::nullopt;
  return id;
}

}  // namespace

std::string new_note_id() { return random_hex(kIdDigits / 2); }

bool is_note_id(std::string_view id) {
  if (id.size() != kIdDigits) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string with_identity(std::string_view content, std::string_view id) {
  const bool marked = content.starts_with(kByteOrderMark);
  const std::string_view body = marked ? content.substr(kByteOrderMark.size()) : content;
  std::string file(marked ? kByteOrderMark : "");
  const auto matter = front_matter(body);
  // An empty block ("---" followed directly by its closing line) counts as no front matter: a
  // block of our own goes before it and the user's empty one stays as text.
  if (matter && !matter->inner.empty()) {
    const std::string_view ending = ending_of(body, matter->opening);
    file.append(body.substr(0, matter->opening.end));
    // Our line takes the opening line's ending, so a CRLF front matter stays CRLF.
    file.append(kKey).append(" ").append(id).append(ending);
    for (const Line& line : matter->inner) {
      // Each user line that starts like ours, escaped or not, gains one backslash; reading takes
      // exactly one off, so it comes back as itself and is never taken for our line.
      if (escapes_before_key(text_of(body, line))) file += '\\';
      file.append(body.substr(line.begin, line.end - line.begin));
    }
    file.append(body.substr(matter->closing.begin));
    return file;
  }
  const Line first = line_at(body, 0);
  // A text with no newline at all, such as "hello" or an empty one, gets LF: "---", our line,
  // "---", each ending in LF, then "hello".
  const std::string_view ending = first.end > first.text_end ? ending_of(body, first) : std::string_view("\n");
  file.append("---").append(ending);
  file.append(kKey).append(" ").append(id).append(ending);
  file.append("---").append(ending);
  file.append(body);
  return file;
}

IdentifiedText without_identity(std::string_view file) {
  const bool marked = file.starts_with(kByteOrderMark);
  const std::string_view body = marked ? file.substr(kByteOrderMark.size()) : file;
  const auto matter = front_matter(body);
  // Without front matter the whole file comes back, byte-order mark included, with no id.
  if (!matter) return {std::nullopt, std::string(file)};

  IdentifiedText read;
  bool ours_found = false;
  std::string kept;
  for (const Line& line : matter->inner) {
    const std::string_view text = text_of(body, line);
    const auto escapes = escapes_before_key(text);
    // Only an unescaped key line is ours; comparing the optional with 0 is false when the line
    // does not start like ours at all.
    if (escapes == 0u) {
      ours_found = true;
      if (!read.id) read.id = id_of(text);
      continue;
    }
    // An escaped line loses exactly one backslash; other lines are copied with their endings.
    const std::size_t skip = escapes ? 1 : 0;
    kept.append(body.substr(line.begin + skip, line.end - line.begin - skip));
  }
  read.content = marked ? std::string(kByteOrderMark) : std::string();
  // Our line was the block's only content, so the block is the one with_identity put before the
  // text, and it goes whole, closing line included.
  if (ours_found && kept.empty()) {
    // A block of only our line was put before the text.
    read.content.append(body.substr(matter->closing.end));
    return read;
  }
  // Otherwise the user's block is rebuilt from its opening line, the kept lines and everything
  // from the closing line on.
  read.content.append(body.substr(0, matter->opening.end));
  read.content.append(kept);
  read.content.append(body.substr(matter->closing.begin));
  return read;
}

}  // namespace lumra::sync
