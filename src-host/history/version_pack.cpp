/*
 * Packs a version's text either whole or as copy and insert operations against a base text, behind
 * a header of kind, body encoding, text size, CRC-32 of the text and, for deltas, the base id; it
 * also unpacks such bytes again. pack_full and pack_delta both go through assemble, which deflates
 * the body with zlib only when that makes it shorter; pack_delta first builds its operations with
 * delta_operations, which indexes the base's aligned blocks by hash. unpack reads the header with
 * read_pack_header, steps over it again to find the body, inflates the body when it is marked
 * deflated, replays operations with apply_operations, and then checks size and CRC so that a wrong
 * base gives an error rather than a wrong text.
 */
#include "history/version_pack.hpp"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace lumra::history {
namespace {

// Matches are looked for at every target offset, against base blocks of
// this many bytes at aligned offsets; a match then grows both ways.
constexpr std::size_t kBlock = 16;
// Second header byte; read_pack_header refuses any value other than these two.
constexpr char kStored = 0;
constexpr char kDeflated = 1;
// Largest text size a header may claim; it bounds what unpack will allocate for the text.
constexpr std::uint64_t kLargestText = std::uint64_t{1} << 31;

// Seven bits per byte, low group first, with the high bit set on every byte but the last; for
// example 300 is written as 0xAC 0x02.
void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Reads a varint at `at`, advancing it; false when the bytes end first or
// it is too long.
bool get_varint(std::string_view bytes, std::size_t& at, std::uint64_t& value) {
  value = 0;
  // At most ten bytes are read (shifts 0 to 63); a tenth byte that still has its continuation bit
  // set is refused.
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= bytes.size()) return false;
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

std::uint32_t crc_of(std::string_view text) {
  // crc32 with a null buffer returns the initial CRC value.
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed large texts in pieces.
  while (!text.empty()) {
    // Pieces of at most 2^30 bytes always fit in uInt.
    const std::size_t piece = std::min<std::size_t>(text.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(piece));
    text.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

std::string deflated(std::string_view body) {
  // compressBound is the worst-case output size, so compress2 has room for any input.
  uLongf length = compressBound(static_cast<uLong>(body.size()));
  std::string out(length, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(body.data()),
                static_cast<uLong>(body.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    // An empty result makes assemble store the body as is.
    return {};
  }
  out.resize(length);
  return out;
}

// The output is sized exactly to the header's size, so a body that inflates to more or fewer bytes
// fails the length check or the Z_OK check.
Result<std::string> inflated(std::string_view body, std::size_t expected) {
  std::string out(expected, '\0');
  uLongf length = static_cast<uLongf>(expected);
  const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()));
  if (status != Z_OK || length != expected) return Error{"a packed version is damaged (its compressed body does not read)"};
  return out;
}

// A delta's operations, whose length the header does not give: they are not
// longer than the text plus a few bytes per operation, so `limit` bounds
// what a damaged body can make us allocate.
Result<std::string> inflated_up_to(std::string_view body, std::size_t limit) {
  // Zero-initialised so zalloc, zfree and opaque are Z_NULL and zlib uses its default allocator.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return Error{"out of memory while unpacking a version"};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  std::string out;
  int status = Z_OK;
  char buffer[16384];
  // Drains the output 16 KiB at a time until inflate returns something other than Z_OK.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Z_BUF_ERROR with no input left means the stream stopped before its end marker; forcing
    // Z_DATA_ERROR here, or once the output passes `limit`, ends the loop with the body reported
    // as damaged.
    if (out.size() > limit || (status == Z_BUF_ERROR && stream.avail_in == 0)) status = Z_DATA_ERROR;
  }
  // Frees zlib's state on every path once inflateInit has succeeded.
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return Error{"a packed version is damaged (its compressed body does not read)"};
  return out;
}

// Header and body; the body is deflated when that makes it shorter.
std::string assemble(PackKind kind, std::string_view text, std::int64_t base_id, std::string_view body) {
  // Bodies of 32 bytes or fewer are never compressed; a 20-byte text is always stored.
  std::string compressed = body.size() > 32 ? deflated(body) : std::string();
  // Deflate is used only when strictly shorter, so a failed compress2 (empty result) falls back to
  // storing the body.
  const bool deflate = !compressed.empty() && compressed.size() < body.size();
  std::string out;
  out.push_back(static_cast<char>(kind));
  out.push_back(deflate ? kDeflated : kStored);
  // The field order here must match what read_pack_header and unpack step through.
  put_varint(out, text.size());
  // The CRC covers the rebuilt text, not the body, so it also catches a delta applied to the wrong
  // base.
  const std::uint32_t crc = crc_of(text);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
  if (kind == PackKind::Delta) put_varint(out, static_cast<std::uint64_t>(base_id));
  out.append(deflate ? std::string_view(compressed) : body);
  return out;
}

// Reads 16 bytes at `at`, so callers must have a full block there; memcpy avoids unaligned loads.
std::uint64_t block_hash(const char* at) {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, at, 8);
  std::memcpy(&b, at + 8, 8);
  std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 29);
}

// Copy and insert operations that rebuild `text` from `base`.
std::string delta_operations(std::string_view text, std::string_view base) {
  std::string ops;
  // An insert is written as (length << 1) with the low bit clear, then the literal bytes; an empty
  // range writes nothing.
  auto insert = [&](std::size_t from, std::size_t to) {
    if (to <= from) return;
    put_varint(ops, static_cast<std::uint64_t>(to - from) << 1);
    ops.append(text.substr(from, to - from));
  };
  // With less than one block on either side, the whole text becomes a single insert, and an empty
  // text gives no operations at all.
  if (base.size() < kBlock || text.size() < kBlock) {
    insert(0, text.size());
    return ops;
  }
  // Base blocks by hash: the offset + 1 of the last block with that hash.
  std::size_t slots = 64;
  while (slots < base.size() / kBlock * 2) slots <<= 1;
  // A slot holds offset + 1 so that 0 means empty; a later block with the same slot overwrites an
  // earlier one.
  std::vector<std::uint32_t> table(slots, 0);
  const std::size_t mask = slots - 1;
  // Only aligned base blocks are indexed; a trailing part shorter than kBlock is never a match
  // start.
  for (std::size_t at = 0; at + kBlock <= base.size(); at += kBlock) {
    table[block_hash(base.data() + at) & mask] = static_cast<std::uint32_t>(at + 1);
  }
  std::size_t pending = 0;  // start of the bytes not yet emitted
  std::size_t at = 0;
  while (at + kBlock <= text.size()) {
    // Slots can collide, so the memcmp below confirms the match before it is used.
    const std::uint32_t slot = table[block_hash(text.data() + at) & mask];
    if (slot == 0 || std::memcmp(base.data() + slot - 1, text.data() + at, kBlock) != 0) {
      // No match: move on one byte, leaving that byte in the pending range to be inserted later.
      ++at;
      continue;
    }
    std::size_t from = slot - 1;
    std::size_t length = kBlock;
    while (from + length < base.size() && at + length < text.size() && base[from + length] == text[at + length]) {
      ++length;
    }
    // Grows the match backwards, but never into bytes already emitted (pending) or before the
    // base's start.
    while (at > pending && from > 0 && base[from - 1] == text[at - 1]) {
      --at;
      --from;
      ++length;
    }
    insert(pending, at);
    // A copy is (length << 1) | 1, then the base offset; copying 40 bytes from offset 32 writes
    // the varints 81 and 32.
    put_varint(ops, (static_cast<std::uint64_t>(length) << 1) | 1);
    put_varint(ops, from);
    at += length;
    pending = at;
  }
  // Emits the tail after the last match, including a final part shorter than a block.
  insert(pending, text.size());
  return ops;
}

// `size` is the header's text size; every operation is checked against the room left, so the text
// never grows past it.
Result<std::string> apply_operations(std::string_view ops, std::string_view base, std::size_t size) {
  const Error damaged{"a packed version is damaged (its changes do not apply to the version after it)"};
  std::string text;
  text.reserve(size);
  std::size_t at = 0;
  while (at < ops.size()) {
    std::uint64_t code = 0;
    if (!get_varint(ops, at, code)) return damaged;
    const std::uint64_t length = code >> 1;
    // Written as a subtraction, since text.size() never exceeds size, so the check cannot
    // overflow.
    if (length > size - text.size()) return damaged;
    if ((code & 1) != 0) {
      std::uint64_t from = 0;
      // `from` is checked first so that base.size() - from cannot wrap.
      if (!get_varint(ops, at, from) || from > base.size() || length > base.size() - from) return damaged;
      text.append(base.substr(from, length));
    } else {
      // The inserted bytes must lie inside the operations themselves.
      if (length > ops.size() - at) return damaged;
      text.append(ops.substr(at, length));
      at += length;
    }
  }
  return text;
}

}  // namespace

// A full pack's body is the text itself, and base id 0 is not written.
std::string pack_full(std::string_view text) { return assemble(PackKind::Full, text, 0, text); }

std::string pack_delta(std::string_view text, std::string_view base, std::int64_t base_id) {
  return assemble(PackKind::Delta, text, base_id, delta_operations(text, base));
}

Result<PackHeader> read_pack_header(std::string_view packed) {
  const Error damaged{"a packed version is damaged (its header does not read)"};
  // Kind and body encoding bytes must both be present.
  if (packed.size() < 2) return damaged;
  PackHeader header;
  if (packed[0] != static_cast<char>(PackKind::Full) && packed[0] != static_cast<char>(PackKind::Delta)) return damaged;
  if (packed[1] != kStored && packed[1] != kDeflated) return damaged;
  header.kind = static_cast<PackKind>(packed[0]);
  std::size_t at = 2;
  // No text is larger than SQLite's largest value (a billion bytes by default).
  if (!get_varint(packed, at, header.size) || header.size > kLargestText || packed.size() - at < 4) return damaged;
  // Rebuilds the little-endian CRC that assemble wrote; header.crc starts at 0.
  for (int i = 0; i < 4; ++i) header.crc |= static_cast<std::uint32_t>(static_cast<unsigned char>(packed[at++])) << (8 * i);
  if (header.kind == PackKind::Delta) {
    std::uint64_t base = 0;
    if (!get_varint(packed, at, base) || base > static_cast<std::uint64_t>(INT64_MAX)) return damaged;
    header.base_id = static_cast<std::int64_t>(base);
  }
  // The header does not give the body's offset; unpack finds it by reading the fields again.
  return header;
}

Result<std::string> unpack(std::string_view packed, std::string_view base) {
  auto header = read_pack_header(packed);
  if (!header) return Error{header.error()};
  // The body starts after the header: measure the header again.
  std::size_t at = 2;
  std::uint64_t skipped = 0;
  (void)get_varint(packed, at, skipped);
  at += 4;
  if (header->kind == PackKind::Delta) (void)get_varint(packed, at, skipped);
  std::string_view body = packed.substr(at);
  std::string inflated_body;
  if (packed[1] == kDeflated) {
    auto out = header->kind == PackKind::Full ? inflated(body, header->size)
                                              : inflated_up_to(body, header->size * 2 + 64);
    if (!out) return Error{out.error()};
    inflated_body = std::move(out.value());
    body = inflated_body;
  }
  Result<std::string> text = header->kind == PackKind::Full ? Result<std::string>(std::string(body))
                                                             : apply_operations(body, base, header->size);
  if (!text) return text;
  // On a delta, a size or CRC mismatch is blamed on the base, since the body itself parsed.
  if (text->size() != header->size || crc_of(text.value()) != header->crc) {
    return Error{header->kind == PackKind::Delta
                     ? "a packed version does not match the version it was packed against"
                     : "a packed version is damaged (its text does not match its checksum)"};
  }
  return text;
}

}  // namespace lumra::history
