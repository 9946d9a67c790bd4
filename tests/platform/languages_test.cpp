/*
 * Locale names become language tags: the codeset and @ modifier are dropped, "_" becomes "-",
 * repeats collapse in first-seen order, C and POSIX forms are skipped, and en-US stands in only
 * when nothing is left.
 */
#include "platform/languages.hpp"

#include <gtest/gtest.h>

namespace lumra::platform {
namespace {

TEST(LanguageTags, FromLocaleNames) {
  using List = std::vector<std::string>;
  const std::vector<std::pair<List, List>> cases = {
      {{"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"}, {"de-AT", "de"}},
      {{"fr_FR@euro", "fr_FR", "fr", "C"}, {"fr-FR", "fr"}},
      {{"C"}, {"en-US"}},
      {{"POSIX", "C.UTF-8"}, {"en-US"}},
      {{}, {"en-US"}},
  };
  for (const auto& [names, tags] : cases) {
    SCOPED_TRACE(testing::PrintToString(names));
    EXPECT_EQ(language_tags(names), tags);
  }
}

}  // namespace
}  // namespace lumra::platform
