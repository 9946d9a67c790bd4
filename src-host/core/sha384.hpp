#pragma once
// SHA-384 (FIPS 180-4), for the migrations' checksums and the sync folder's
// file hashes. Written here rather than taken from OpenSSL: its first
// digest initialises the whole library (about 2 MB of the process's memory
// for the rest of the run), and the checksums are computed on every start.

#include <string>
#include <string_view>

namespace lumra {

// The 48-byte digest of `data`, as raw bytes.
std::string sha384(std::string_view data);

}  // namespace lumra
