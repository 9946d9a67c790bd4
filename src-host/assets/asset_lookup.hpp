#pragma once
// Serving the asset table: path fallbacks, decompression and content types.
// Pure functions over a read-only table; callable from any thread.

#include <span>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "core/result.hpp"

namespace lumra::assets {

struct Response {
  std::string body;          // decompressed bytes
  std::string content_type;  // from the requested path, possibly overridden by the bytes
  std::string asset_path;    // the table entry that answered
};

// Percent-decodes `text` as UTF-8; malformed escapes stay as written and
// invalid UTF-8 becomes U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Finds the table entry for a request path: exact name, name + ".html",
// name + "/index.html", then "index.html". Returns nullptr only when even
// the skeleton is missing.
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path);

// Content type by the text after the last dot of `path` (case-sensitive).
std::string_view content_type_from_path(std::string_view path);

// A content type recognised from the leading bytes, or empty.
std::string_view content_type_from_bytes(std::string_view bytes);

// The type sent for `bytes` requested at `path`.
std::string content_type_for(std::string_view path, std::string_view bytes);

Result<std::string> decompress(const Asset& asset);

// The whole lookup for one request.
Result<Response> serve(std::span<const Asset> table, std::string_view request_path);

}  // namespace lumra::assets
