#pragma once
// UTF-8 checks shared by the asset lookup and the database rows.

#include <string>
#include <string_view>

namespace lumra {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `bytes` with every byte that starts no well-formed sequence replaced by
// U+FFFD; well-formed sequences are kept.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace lumra
