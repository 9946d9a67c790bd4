/*
 * Hashes a file's bytes for FileState as a SHA-384 digest in hex.
 */
#include "sync/file_state.hpp"

#include "core/random_hex.hpp"
#include "core/sha384.hpp"

namespace lumra::sync {

std::string content_hash(std::string_view bytes) { return hex_of(sha384(bytes)); }

}  // namespace lumra::sync
