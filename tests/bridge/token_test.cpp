/*
 * Checks that random_token returns 64 lowercase hex digits, not all of them '0', and that four
 * calls give four different tokens.
 */
#include "bridge/token.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lumra::bridge {
namespace {

TEST(RandomToken, SixtyFourLowercaseHexDigitsNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    const std::string token = random_token();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_NE(token.find_first_not_of('0'), std::string::npos) << token;
    seen.insert(token);
  }
  // A set keeps only distinct tokens, so a size of 4 means no two calls repeated a token.
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace lumra::bridge
