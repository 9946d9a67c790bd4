/*
 * Encodes bytes as Base64 in one pass. Each full 3-byte group becomes four 6-bit digits, and a
 * final 1 or 2 bytes are padded with '='.
 */
#pragma once
// Base64 (RFC 4648, with padding), for bytes the page receives inside JSON.
// Thread-safe: a pure function.

#include <string>
#include <string_view>

namespace lumra {

inline std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // The output has 4 characters per started group of 3 bytes; for example, 4 bytes give 2 groups
  // and 8 characters.
  text.reserve(4 * ((bytes.size() + 2) / 3));
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const unsigned group = static_cast<unsigned char>(bytes[at]) << 16 | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                           static_cast<unsigned char>(bytes[at + 2]);
    text += kDigits[group >> 18];
    text += kDigits[(group >> 12) & 63];
    text += kDigits[(group >> 6) & 63];
    text += kDigits[group & 63];
  }
  const std::size_t left = bytes.size() - at;
  if (left > 0) {
    unsigned group = static_cast<unsigned char>(bytes[at]) << 16;
    if (left == 2) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    text += kDigits[group >> 18];
    text += kDigits[(group >> 12) & 63];
    // One leftover byte yields two digits and "=="; two leftover bytes yield three digits and "=".
    text += left == 2 ? kDigits[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

}  // namespace lumra
