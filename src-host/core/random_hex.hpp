#pragma once
// Random bytes from the kernel's generator, as lower-case hex. Taken
// directly rather than through a crypto library, which would be loaded and
// seeded on the way to the first window for a few bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumra {

// `bytes` random bytes as 2 * `bytes` hex digits.
std::string random_hex(std::size_t bytes);

// `bytes` as lower-case hex digits, two a byte.
std::string hex_of(std::string_view bytes);

}  // namespace lumra
