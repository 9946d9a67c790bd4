/*
 * Checks the pack format's round trip and its refusals. pack_full encodes a text alone, and
 * pack_delta encodes it against a base under a base id. read_pack_header reads back the kind, the
 * base id and the size, and unpack needs the same base to restore the text. Texts come from
 * lines_of, the same for the same seed.
 */
#include "history/version_pack.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace lumra::history {
namespace {

// A text of `size` bytes of varied lines, the same for the same seed.
std::string lines_of(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += "line " + std::to_string(random() % 100000) + ": const value = compute(" + std::to_string(random()) + ");\n";
  }
  // Cut to exactly size bytes, so the last line is usually broken off.
  text.resize(size);
  return text;
}

TEST(VersionPack, EveryFormGivesItsTextBack) {
  const std::string ten_kb = lines_of(10 * 1024, 1);
  const std::string one_mb = lines_of(1024 * 1024, 2);
  std::string edited_mb = one_mb;
  // Replaces 40 bytes at the 512 KiB mark, so the two large texts differ in one place only.
  edited_mb.replace(512 * 1024, 40, "an edited line in the middle of the note\n");
  struct Case {
    const char* name;
    std::string text;
    std::string base;
  };
  const Case cases[] = {
      {"empty", "", ten_kb},
      {"empty against empty", "", ""},
      {"one line", "# Title", ""},
      {"one line against a longer base", "# Title", ten_kb},
      {"1 MB against its edit", one_mb, edited_mb},
      {"1 MB against nothing alike", one_mb, ten_kb},
      {"unicode", "Ünïcödé — 日本語のノート 🦀\nzweite Zeile\n", "Ünïcödé — 日本語 🦀\n"},
      {"CRLF kept as written", "first\r\nsecond\r\n\r\nlast", "first\nsecond\n\nlast"},
      {"identical texts", ten_kb, ten_kb},
      {"a line added", ten_kb + "one more line\n", ten_kb},
      {"a line removed", ten_kb.substr(0, 5000) + ten_kb.substr(5100), ten_kb},
      {"bytes that are no text", std::string("\0\xff\xfe\x80 binary\0", 13), "\0\0\0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string full = pack_full(c.text);
    // A full pack needs no base, so an empty one is passed.
    auto from_full = unpack(full, "");
    ASSERT_TRUE(from_full) << from_full.error();
    EXPECT_EQ(from_full.value(), c.text);

    // Base id 42 must come back from the header, and size must be the text's length, not the
    // base's.
    const std::string delta = pack_delta(c.text, c.base, 42);
    auto header = read_pack_header(delta);
    ASSERT_TRUE(header) << header.error();
    EXPECT_EQ(header->kind, PackKind::Delta);
    EXPECT_EQ(header->base_id, 42);
    EXPECT_EQ(header->size, c.text.size());
    auto from_delta = unpack(delta, c.base);
    ASSERT_TRUE(from_delta) << from_delta.error();
    EXPECT_EQ(from_delta.value(), c.text);
  }
}

TEST(VersionPack, AOneLineEditPacksToAFewBytes) {
  const std::string base = lines_of(10 * 1024, 3);
  std::string text = base;
  text.replace(4000, 30, "a changed line of about sixty characters, typed by the user\n");
  // One line of about sixty characters changed in 10 KiB must pack to under 120 bytes.
  EXPECT_LT(pack_delta(text, base, 7).size(), 120u);
  // A whole 1 MB text compresses, and an edit of it stays small.
  const std::string large = lines_of(1024 * 1024, 4);
  std::string large_edit = large;
  large_edit.insert(700 * 1024, "a new line\n");
  EXPECT_LT(pack_full(large).size(), large.size() / 2);
  // A line inserted in 1 MB must still pack to under 200 bytes, so the delta cannot grow with the
  // text.
  EXPECT_LT(pack_delta(large_edit, large, 7).size(), 200u);
}

TEST(VersionPack, AWrongBaseOrDamagedBytesAreRefusedNotMisread) {
  const std::string base = lines_of(4096, 5);
  // Differs from base between offsets 2000 and 2100, so the delta refers to the base on both sides
  // of the change.
  const std::string text = base.substr(0, 2000) + "changed\n" + base.substr(2100);
  const std::string delta = pack_delta(text, base, 9);
  std::string other_base = base;
  // Same length as base, one byte changed, so only a check of the base's content can catch it.
  other_base[100] = '#';
  std::string flipped = pack_full(text);
  // Flips one bit in the middle of a full pack's bytes.
  flipped[flipped.size() / 2] ^= 0x20;
  struct Case {
    const char* name;
    std::string packed;
    std::string base;
    const char* error;
  };
  const Case cases[] = {
      {"another base", delta, other_base, "a packed version does not match the version it was packed against"},
      {"a shorter base", delta, base.substr(0, 1000),
       "a packed version is damaged (its changes do not apply to the version after it)"},
      {"cut short", delta.substr(0, delta.size() - 3), base, nullptr},
      {"a flipped bit", flipped, "", nullptr},
      {"no header", "D", base, "a packed version is damaged (its header does not read)"},
      {"an unknown kind", "X\0\0\0\0\0\0", base, "a packed version is damaged (its header does not read)"},
      {"a size past any text", std::string("F\0\xff\xff\xff\xff\x7f\0\0\0\0", 11), "",
       "a packed version is damaged (its header does not read)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = unpack(c.packed, c.base);
    // On an unexpected success, prints how many bytes were read back.
    ASSERT_FALSE(result) << "read back " << result.value().size() << " bytes";
    if (c.error != nullptr) {
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace lumra::history
