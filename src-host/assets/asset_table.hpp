#pragma once
// The compiled-in asset table: every file of the web build, Brotli-compressed
// and keyed by its path ("/index.html", "/assets/index-....js", ...).
// Read-only for the whole run; safe to read from any thread without locks.

#include <cstddef>
#include <span>
#include <string_view>

namespace lumra::assets {

struct Asset {
  std::string_view path;            // begins with "/"
  const unsigned char* compressed;  // Brotli stream
  std::size_t compressed_size;
  std::size_t size;  // size once decompressed
};

// Entries sorted by path. Defined by the generated table source.
std::span<const Asset> embedded_table();

}  // namespace lumra::assets
