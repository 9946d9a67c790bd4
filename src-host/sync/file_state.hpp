#pragma once
// A file's state as the sync folder's pieces compare it: size, modification
// time and a hash of its bytes. Size and time change with nearly every
// write, but a coarse clock (1 s or 2 s on some file systems) or a tool that
// restores times can hide a change, so the hash decides. Functions only;
// thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumra::sync {

struct FileState {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::string hash;  // content_hash of the bytes
  bool operator==(const FileState&) const = default;
};

// SHA-384 of `bytes`, in hex (the same digest as the migrations' checksums).
std::string content_hash(std::string_view bytes);

}  // namespace lumra::sync
