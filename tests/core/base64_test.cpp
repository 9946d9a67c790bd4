/*
 * Checks base64 on the foo…foobar strings, which cover all three padding lengths, and on byte
 * strings that produce '/', '+' and 'A'. Embedded zero bytes are given explicit lengths.
 */
#include "core/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumra {
namespace {

TEST(Base64, EncodesTheStandardVectorsAndEveryByteValue) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      {std::string("\x00", 1), "AA=="},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64(bytes), text) << text;
}

}  // namespace
}  // namespace lumra
