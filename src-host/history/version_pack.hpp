#pragma once
// The packed form of a kept version's text, and nothing else: pure
// functions, no SQL (history_store.hpp decides what is packed against what).
//
// A version is packed either whole ("full", a keyframe) or as a delta
// against one other version's text, its base. The store always uses the next
// newer version of the same note as the base, so reading a version walks
// towards the newest one, which stays plain.
//
// Layout, every integer an unsigned LEB128 varint unless said otherwise:
//   byte   kind: 'F' full, 'D' delta
//   byte   body encoding: 0 stored as is, 1 zlib (deflate, zlib header)
//   varint size of the text in bytes
//   4 bytes CRC-32 of the text, little-endian
//   varint base version id (delta only)
//   body   full: the text; delta: a list of operations
//             varint (length << 1) | 1, varint offset: copy from the base
//             varint (length << 1) | 0, bytes:        insert these bytes
// The size and CRC let unpacking refuse a wrong base instead of answering a
// wrong text.
//
// Thread-safe (no state).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace lumra::history {

enum class PackKind : char { Full = 'F', Delta = 'D' };

struct PackHeader {
  PackKind kind = PackKind::Full;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::int64_t base_id = 0;  // delta only
};

std::string pack_full(std::string_view text);
// `text` as a delta against `base`, the text of version `base_id`.
std::string pack_delta(std::string_view text, std::string_view base, std::int64_t base_id);

Result<PackHeader> read_pack_header(std::string_view packed);
// The text of a packed version; `base` is the text of its base version
// (ignored for a full one).
Result<std::string> unpack(std::string_view packed, std::string_view base);

}  // namespace lumra::history
