/*
 * Checks sha384 against three fixed digests, then against OpenSSL's EVP digest for every input
 * length from 0 to 400 bytes. Results are compared as lowercase hex.
 */
#include "core/sha384.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace lumra {
namespace {

// Emits two digits per byte, high nibble first, so 0xAB gives "ab".
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

TEST(Sha384, KnownDigests) {
  struct Case {
    std::string input;
    std::string digest;
  };
  const Case cases[] = {
      {"", "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
      {"abc", "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
  };
  for (const auto& [input, digest] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(hex(sha384(input)), digest);
  }
}

// Every length around the 128-byte blocks and the 112-byte point where the
// length no longer fits after the marker, against OpenSSL's digest.
TEST(Sha384, MatchesOpenSslAtEveryPaddingBoundary) {
  std::string text;
  // Lengths 0–400 pass the 128-byte block edges (128, 256, 384) and the 112-byte points (112, 240,
  // 368).
  for (std::size_t size = 0; size <= 400; ++size) {
    SCOPED_TRACE(size);
    // The buffer is sized for any digest, then cut to the length EVP_Digest writes, which is 48
    // bytes for SHA-384.
    std::string expected(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest(text.data(), text.size(), reinterpret_cast<unsigned char*>(expected.data()), &length,
                         EVP_sha384(), nullptr),
              1);
    expected.resize(length);
    EXPECT_EQ(hex(sha384(text)), hex(expected));
    text += static_cast<char>('\x80' + size * 7);  // high bytes too: no sign slips
  }
}

}  // namespace
}  // namespace lumra
