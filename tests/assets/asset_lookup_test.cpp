/*
 * Checks how a request path is resolved against a table of embedded files. This covers percent
 * decoding, the .html and folder-index fallbacks, and the fall back to the index skeleton. It also
 * checks how each answer is labelled with a content type from its extension or its leading bytes.
 * Separate tests pin the extension table, the byte signatures and the lossy percent decoding on
 * their own.
 */
#include "assets/asset_lookup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/table_fixture.hpp"

namespace lumra::assets {
namespace {

using testing::Table;

// The index page that every unmatched request falls back to; the first test compares its body
// whole.
const std::string kSkeleton = "<!doctype html><html lang=\"en\"><head></head><body><div id=\"root\"></div></body></html>";

// Covers nested folders, a page reached without its .html, a folder with its own index.html, a
// non-ASCII name, and two files whose leading bytes disagree with their extension.
Table app_table() {
  return Table(std::vector<std::pair<std::string, std::string>>{{"/index.html", kSkeleton},
                {"/assets/index-abc.js", "console.log(1)"},
                {"/assets/index-abc.css", "body{}"},
                {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"},
                {"/locales/en/translation.json", "{\"a\":1}"},
                {"/docs.html", "<p>docs</p>"},
                {"/guide/index.html", "<p>guide</p>"},
                {"/caf\xC3\xA9.txt", "coffee"},
                {"/pixel.bin", std::string("\x89PNG\r\n\x1A\n", 8) + "rest"},
                {"/pixel.svg", std::string("\x89PNG\r\n\x1A\n", 8)}});
}

TEST(AssetLookup, ResolvesPathsWithFallbacks) {
  const Table table = app_table();
  struct Case {
    std::string request;
    std::string asset;
    std::string type;
  };
  // Unmatched paths get the skeleton typed text/html, including /assets/, a malformed escape and
  // an encoded traversal. /docs is found by adding .html and /guide by adding /index.html, and
  // both hex cases of an escape decode to the same name.
  const std::vector<Case> cases = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      {"/settings", "/index.html", "text/html"},
      {"/settings/", "/index.html", "text/html"},
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
      {"/logo.svg", "/logo.svg", "image/svg+xml"},
      {"/locales/en/translation.json", "/locales/en/translation.json", "application/json"},
      // A missing catalogue is the skeleton, labelled by the requested path.
      {"/locales/xx/translation.json", "/index.html", "application/json"},
      {"/docs", "/docs.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "text/plain"},
      {"/caf%c3%a9.txt", "/caf\xC3\xA9.txt", "text/plain"},
      {"/%ZZ", "/index.html", "text/html"},
      {"/..%2F..%2Fetc%2Fpasswd", "/index.html", "text/html"},
      // The bytes win over the extension, except for .svg.
      {"/pixel.bin", "/pixel.bin", "image/png"},
      {"/pixel.svg", "/pixel.svg", "image/svg+xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto response = serve(table.span(), c.request);
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->asset_path, c.asset);
    EXPECT_EQ(response->content_type, c.type);
  }
  EXPECT_EQ(serve(table.span(), "/").value().body, kSkeleton);
}

// Without /index.html a hit still succeeds, but a miss has nothing to fall back to and fails with
// "asset not found".
TEST(AssetLookup, FailsOnlyWithoutSkeleton) {
  const Table table(std::vector<std::pair<std::string, std::string>>{{"/logo.svg", "<svg/>"}});
  EXPECT_TRUE(serve(table.span(), "/logo.svg").ok());
  const auto missing = serve(table.span(), "/anything");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("asset not found"), std::string::npos);
}

TEST(ContentType, FollowsTheExtensionTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a.js", "text/javascript"},      {"/a.mjs", "text/javascript"},
      {"/a.css", "text/css"},            {"/a.less", "text/css"},
      {"/a.sass", "text/css"},           {"/a.styl", "text/css"},
      {"/a.json", "application/json"},   {"/a.jsonld", "application/ld+json"},
      {"/a.svg", "image/svg+xml"},       {"/a.html", "text/html"},
      {"/a.ico", "image/vnd.microsoft.icon"}, {"/a.txt", "text/plain"},
      {"/a.csv", "text/csv"},            {"/a.mp4", "video/mp4"},
      {"/a.rtf", "application/rtf"},    {"/a.bin", "application/octet-stream"},
      {"/a.JS", "text/html"},            {"/a.Json", "text/html"},
      {"/a.png", "text/html"},           {"/settings", "text/html"},
      {"/v1.2/readme", "text/html"},     {"/archive.tar.gz", "text/html"},
  };
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(content_type_from_path(path), type);
    EXPECT_EQ(content_type_for(path, "plain words"), type);
  }
}

// Only binary signatures are recognised. HTML, JSON and empty input give an empty string, which
// leaves content_type_for with the extension's type, as the test above shows.
TEST(ContentType, SniffsBinarySignaturesOnly) {
  using namespace std::string_literals;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x89PNG\r\n\x1A\n...."s, "image/png"},
      {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
      {"GIF89a"s, "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"wOF2...."s, "application/font-woff"},
      {"%PDF-1.7"s, "application/pdf"},
      {"\0asm\1\0\0\0"s, "application/wasm"},
      {"<!doctype html><html>"s, ""},
      {"{\"key\": 1}"s, ""},
      {""s, ""},
  };
  for (const auto& [bytes, type] : cases) {
    SCOPED_TRACE(type);
    EXPECT_EQ(content_type_from_bytes(bytes), type);
  }
}

// Valid escapes decode to UTF-8 bytes. A byte that cannot start or finish a UTF-8 sequence becomes
// the three-byte encoding of U+FFFD. A lone %, a single hex digit or a non-hex digit is kept
// literally.
TEST(PercentDecode, DecodesUtf8AndReplacesMalformedBytes) {
  EXPECT_EQ(percent_decode_lossy("/a%20b"), "/a b");
  EXPECT_EQ(percent_decode_lossy("/%E2%82%AC"), "/\xE2\x82\xAC");
  EXPECT_EQ(percent_decode_lossy("/%FF"), "/\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode_lossy("/%C3"), "/\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode_lossy("/%"), "/%");
  EXPECT_EQ(percent_decode_lossy("/%4"), "/%4");
  EXPECT_EQ(percent_decode_lossy("/%g1"), "/%g1");
}

}  // namespace
}  // namespace lumra::assets
