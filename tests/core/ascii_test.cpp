#include "core/ascii.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace lumra {
namespace {

// Only A-Z meet a-z: bytes 0x20 apart that are not letters stay apart, and
// so do non-ASCII bytes a single-byte locale would fold (É/é in Latin-1).
TEST(AsciiCase, OnlyLettersAToZFold) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"INTEGRITY_CHECK", "integrity_check", true},
      {"Content-Length", "content-length", true},
      {"Temp", "TEMP", true},
      {"", "", true},
      {"temp", "temps", false},
      {"[", "{", false},
      {"@", "`", false},
      {"_", "\x7F", false},
      {"\xC9", "\xE9", false},
      {"caf\xC3\x89", "caf\xC3\xA9", false},
  };
  for (const auto& [a, b, equal] : cases) {
    SCOPED_TRACE(std::string(a) + " / " + std::string(b));
    EXPECT_EQ(ascii_equal_ignoring_case(a, b), equal);
    EXPECT_EQ(ascii_lower(a) == ascii_lower(b), equal);
  }
}

}  // namespace
}  // namespace lumra
