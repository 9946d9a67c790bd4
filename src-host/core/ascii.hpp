#pragma once
// ASCII case folding for names and schemes, whatever the locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace lumra {

// `text` with A-Z folded to a-z; every other byte (UTF-8 included) kept.
inline std::string ascii_lower(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return folded;
}

}  // namespace lumra
