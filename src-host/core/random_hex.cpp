/*
 * Reads bytes from getrandom, falls back to std::random_device if the kernel stops short, and
 * spells them as lower-case hex through hex_of, so the bytes 0x0f 0xa0 give "0fa0".
 */
#include "core/random_hex.hpp"

#include <sys/random.h>

#include <cerrno>
#include <random>
#include <vector>

namespace lumra {

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  std::size_t got = 0;
  while (got < random.size()) {
    const ssize_t read = getrandom(random.data() + got, random.size() - got, 0);
    // An interrupted call is retried rather than counted as a failure.
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  // A shortfall refills every byte, including those already read.
  if (got < random.size()) {
    std::random_device device;
    for (auto& byte : random) byte = static_cast<unsigned char>(device());
  }
  return hex_of(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
}

std::string hex_of(std::string_view bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += digits[byte >> 4];
    hex += digits[byte & 0xf];
  }
  return hex;
}

}  // namespace lumra
