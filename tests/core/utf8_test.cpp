/*
 * Checks is_valid_utf8 and to_utf8_lossy on valid and broken byte strings. The repaired text swaps
 * bad bytes for U+FFFD (EF BF BD) and keeps the valid parts. From the table, the overlong,
 * surrogate and above-range sequences each get one replacement per byte, while the truncated
 * trailing C3 gets a single one.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumra {
namespace {

TEST(Utf8, ValidatesAndRepairs) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string repaired;
  };
  const std::vector<Case> cases = {
      {"plain ascii text", true, "plain ascii text"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
      {"\xC3\xA9\xC3", false, "\xC3\xA9\xEF\xBF\xBD"},          // cut short: the valid part stays
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.repaired);
  }
}

}  // namespace
}  // namespace lumra
