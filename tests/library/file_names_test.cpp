#include "library/file_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumra::library {
namespace {

TEST(SafeName, MakesTitlesSafeOnEveryCommonFileSystem) {
  const std::string long_title(300, 'a');
  const std::string long_unicode = std::string(199, 'a') + "é";  // 201 bytes: "é" would be cut in half
  const struct {
    std::string title;
    std::string name;
  } cases[] = {
      {"Plain title", "Plain title"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there\nnew\x7f", "tab_here_new_"},
      {"  . hidden .  ", "hidden"},
      {"...", "Untitled note"},
      {"", "Untitled note"},
      {"CON", "CON_"},
      {"nul.txt", "nul_.txt"},
      {"Com1", "Com1_"},
      {"CONSOLE", "CONSOLE"},
      {"Grüße, 日本語 🙂", "Grüße, 日本語 🙂"},
      {long_title, std::string(kMaxNameBytes, 'a')},
      {long_unicode, std::string(199, 'a')},
      {"..", "Untitled note"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(safe_name(c.title, "Untitled note"), c.name);
  }
}

TEST(NameSet, NumbersClashesWithoutRegardToCase) {
  NameSet names;
  EXPECT_EQ(names.claim("Note", ".md"), "Note.md");
  EXPECT_EQ(names.claim("note", ".md"), "note (2).md");
  EXPECT_EQ(names.claim("NOTE", ".md"), "NOTE (3).md");
  EXPECT_EQ(names.claim("Note (2)", ".md"), "Note (2) (2).md");
  EXPECT_EQ(names.claim("Other", ".md"), "Other.md");
  EXPECT_EQ(names.claim("Note", ""), "Note");
}

}  // namespace
}  // namespace lumra::library
