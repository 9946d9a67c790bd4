/*
 * Answers a request for a bundled web asset. The path is percent-decoded and tried against the
 * sorted table with several fallbacks, the matching entry is Brotli-decompressed, and a content
 * type is chosen from the leading bytes or else from the extension. Each function works only on
 * its inputs and the read-only table, keeping no state between calls.
 */
#include "assets/asset_lookup.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/log.hpp"
#include "core/utf8.hpp"

namespace lumra::assets {
namespace {

// Returns -1 for a non-hex character, so the caller can leave a malformed escape as written.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const Asset* exact(std::span<const Asset> table, std::string_view path) {
  // Binary search: the table must be sorted by path under the same < ordering, or entries will be
  // missed.
  const auto it = std::lower_bound(table.begin(), table.end(), path,
                                   [](const Asset& a, std::string_view p) { return a.path < p; });
  return (it != table.end() && it->path == path) ? &*it : nullptr;
}

bool starts_with_bytes(std::string_view bytes, std::size_t offset, std::string_view signature) {
  return bytes.size() >= offset + signature.size() && bytes.substr(offset, signature.size()) == signature;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the '%'. "a%2Fb" decodes to "a/b", while "%zz" or a
    // trailing "%4" is copied through unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Decoded bytes may form invalid UTF-8, which is repaired only after all escapes are joined, so
  // a multi-byte character spread over several escapes survives.
  return to_utf8_lossy(bytes);
}

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
  std::string_view path = request_path;
  // The trailing slash is stripped before decoding and the leading one after it. So "/docs/"
  // yields the name "docs" and the candidates "/docs", "/docs.html", "/docs/index.html" and
  // "/index.html".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string name = percent_decode_lossy(path);
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty()) name = "index.html";

  // The last candidate is the root index, so any path falls back to it when that entry exists.
  const std::array<std::string, 4> candidates = {name, name + ".html", name + "/index.html",
                                                 std::string("index.html")};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (const Asset* asset = exact(table, "/" + candidates[i])) return asset;
    if (i + 1 < candidates.size() && log::debug_enabled()) {
      log::debug("asset " + candidates[i] + " not found; fallback to " + candidates[i + 1]);
    }
  }
  return nullptr;
}

std::string_view content_type_from_path(std::string_view path) {
  const auto dot = path.rfind('.');
  // A path without a dot, such as a route, is served as HTML, and so is any extension not in the
  // list.
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view ext = path.substr(dot + 1);
  struct Entry {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr std::array<Entry, 16> types = {{
      {"js", "text/javascript"},      {"mjs", "text/javascript"},     {"css", "text/css"},
      {"less", "text/css"},           {"sass", "text/css"},           {"styl", "text/css"},
      {"json", "application/json"},   {"jsonld", "application/ld+json"},
      {"svg", "image/svg+xml"},       {"html", "text/html"},          {"ico", "image/vnd.microsoft.icon"},
      {"txt", "text/plain"},          {"csv", "text/csv"},            {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},     {"bin", "application/octet-stream"},
  }};
  for (const auto& entry : types) {
    if (entry.ext == ext) return entry.type;
  }
  return "text/html";
}

std::string_view content_type_from_bytes(std::string_view b) {
  struct Signature {
    std::size_t offset;
    std::string_view bytes;
    std::string_view type;
  };
  using namespace std::string_view_literals;
  static constexpr std::array<Signature, 18> signatures = {{
      {0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
      {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
      {0, "GIF87a"sv, "image/gif"},
      {0, "GIF89a"sv, "image/gif"},
      {0, "BM"sv, "image/bmp"},
      {0, "\x00\x00\x01\x00"sv, "image/x-icon"},
      {0, "II*\x00"sv, "image/tiff"},
      {0, "MM\x00*"sv, "image/tiff"},
      {0, "wOFF"sv, "application/font-woff"},
      {0, "wOF2"sv, "application/font-woff"},
      {0, "\x00\x01\x00\x00\x00"sv, "application/font-sfnt"},
      {0, "OTTO"sv, "application/font-sfnt"},
      {0, "%PDF"sv, "application/pdf"},
      {0, "\x00" "asm"sv, "application/wasm"},
      {0, "PK\x03\x04"sv, "application/zip"},
      {0, "\x1F\x8B\x08"sv, "application/gzip"},
      {0, "OggS"sv, "audio/ogg"},
      {0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
  }};
  // These two formats carry their tag past offset 0 and are checked before the table; any ftyp box
  // that is not avif is typed as MP4.
  if (starts_with_bytes(b, 0, "RIFF") && starts_with_bytes(b, 8, "WEBP")) return "image/webp";
  if (starts_with_bytes(b, 4, "ftyp")) {
    if (starts_with_bytes(b, 8, "avif")) return "image/avif";
    return "video/mp4";
  }
  for (const auto& s : signatures) {
    if (starts_with_bytes(b, s.offset, s.bytes)) return s.type;
  }
  // Empty means nothing matched, and content_type_for then falls back to the extension.
  return {};
}

std::string content_type_for(std::string_view path, std::string_view bytes) {
  // SVG has no byte signature in the table, so an .svg path always takes its type from the
  // extension.
  const bool is_svg = path.size() >= 4 && path.substr(path.size() - 4) == ".svg";
  if (!is_svg) {
    const std::string_view sniffed = content_type_from_bytes(bytes);
    if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
  }
  return std::string(content_type_from_path(path));
}

Result<std::string> decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded = asset.size;
  // `decoded` goes in as the buffer size and comes back as the bytes written, so a stream shorter
  // or longer than the recorded size fails the check below.
  const auto status = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return Error{"asset " + std::string(asset.path) + " could not be decompressed"};
  }
  return out;
}

Result<Response> serve(std::span<const Asset> table, std::string_view request_path) {
  const Asset* asset = find_asset(table, request_path);
  if (asset == nullptr) return Error{"asset not found: " + std::string(request_path)};
  auto body = decompress(*asset);
  if (!body) return Error{body.error()};
  Response response;
  // The type follows the requested path, not the entry that answered. A fallback to index.html for
  // "/docs" is still typed by "/docs", which has no dot and so is HTML.
  response.content_type = content_type_for(request_path, body.value());
  response.body = std::move(body).value();
  response.asset_path = std::string(asset->path);
  return response;
}

}  // namespace lumra::assets
