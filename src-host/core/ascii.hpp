#pragma once
// ASCII case folding for names and schemes, whatever the locale: names of
// protocols, headers and SQL keywords are ASCII, and folding anything else
// by the locale would make two names equal on one machine and not on another.

#include <algorithm>
#include <string>
#include <string_view>

namespace lumra {

// Letters and digits of ASCII only, whatever the locale (unlike isalpha).
constexpr bool ascii_is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool ascii_is_alnum(char c) { return ascii_is_alpha(c) || (c >= '0' && c <= '9'); }

// `c` with A-Z folded to a-z; every other byte (UTF-8 included) kept.
constexpr char ascii_fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` folded byte by byte.
inline std::string ascii_lower(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), ascii_fold);
  return folded;
}

// Whether `a` and `b` are the same name but for the case of A-Z.
constexpr bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_fold(x) == ascii_fold(y); });
}

}  // namespace lumra
