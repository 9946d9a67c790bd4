#include "library/file_names.hpp"

#include <gtest/gtest.h>

#include <set>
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
      // Bidirectional controls go; "\u202e" would show "report\u202etxt.exe" as "reportexe.txt".
      {"report\u202etxt.exe", "reporttxt.exe"},
      {"\u200e\u200fa\u061cb\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069", "ab"},
      {"\u202e.hidden\u202c", "hidden"},
      // Composed form; a mark that a control separated from its letter joins it.
      {"Cafe\u0301", "Caf\u00e9"},
      {"Cafe\u200e\u0301", "Caf\u00e9"},
      {"bad\xff\xc3", "bad\ufffd\ufffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(safe_name(c.title, "Untitled note"), c.name);
  }
}

TEST(ComparedForm, FoldsCaseFullyAndCanonicalForms) {
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Note.md", "NOTE.MD", true},
      {"\u00c4.md", "\u00e4.md", true},          // Ä, ä
      {"Stra\u00dfe", "STRASSE", true},         // ß folds to "ss", as APFS compares
      {"\u00e9", "e\u0301", true},               // é composed and decomposed
      {"\u00c9", "e\u0301", true},               // and upper case
      {"\u212a", "k", true},                    // the Kelvin sign is K
      {"\u03a3\u03b1\u03c2", "\u03c3\u03b1\u03c3", true},  // Σας, σασ
      {"e", "\u00e9", false},
      {"a", "\u00e4", false},
      {"note (2)", "note(2)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(compared_form(c.a) == compared_form(c.b), c.same);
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

TEST(NameSet, NumbersNamesThatOnlyACaseInsensitiveDriveWouldConfuse) {
  NameSet names;
  const struct {
    std::string base, name;
  } claims[] = {
      {"\u00c4", "\u00c4.md"},            // Ä
      {"\u00e4", "\u00e4 (2).md"},        // ä
      {"a\u0308", "a\u0308 (3).md"},      // a + combining diaeresis
      {"Stra\u00dfe", "Stra\u00dfe.md"},  // Straße
      {"STRASSE", "STRASSE (2).md"},
      {"stra\u00dfe (2)", "stra\u00dfe (2) (2).md"},
      {"\u00e9t\u00e9", "\u00e9t\u00e9.md"},
      {"e\u0301te\u0301", "e\u0301te\u0301 (2).md"},
      {"\u00c9T\u00c9 (2)", "\u00c9T\u00c9 (2) (2).md"},
  };
  for (const auto& c : claims) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(names.claim(c.base, ".md"), c.name);
  }
}

TEST(NameSet, SkipsTitlesThatEqualANumberedNameAndStaysFastForOneRepeatedTitle) {
  NameSet names;
  EXPECT_EQ(names.claim("Untitled Note (3)", ".md"), "Untitled Note (3).md");
  EXPECT_EQ(names.claim("Untitled Note", ".md"), "Untitled Note.md");
  EXPECT_EQ(names.claim("Untitled Note", ".md"), "Untitled Note (2).md");
  EXPECT_EQ(names.claim("untitled note", ".md"), "untitled note (4).md");
  // A real title taken after the numbering went past it still gets its own number.
  EXPECT_EQ(names.claim("Untitled Note (2)", ".md"), "Untitled Note (2) (2).md");
  EXPECT_EQ(names.claim("Untitled Note (10)", ".md"), "Untitled Note (10).md");
  // The same base under another extension has its own numbers.
  EXPECT_EQ(names.claim("Untitled Note", ".txt"), "Untitled Note.txt");
  EXPECT_EQ(names.claim("Untitled Note", ".TXT"), "Untitled Note (2).TXT");

  // 20,000 of one title: every name distinct, numbered in order, skipping
  // the one that a title already holds. Quadratic numbering took minutes.
  std::set<std::string> seen;
  for (int i = 0; i < 20'000; ++i) {
    const std::string name = names.claim("Untitled Note", ".md");
    ASSERT_TRUE(seen.insert(compared_form(name)).second) << name;
  }
  EXPECT_TRUE(seen.contains("untitled note (5).md"));
  EXPECT_FALSE(seen.contains("untitled note (10).md"));
  EXPECT_TRUE(seen.contains("untitled note (20005).md"));
  EXPECT_FALSE(seen.contains("untitled note (20006).md"));
}

}  // namespace
}  // namespace lumra::library
