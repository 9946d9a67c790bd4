#include "bridge/token.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>

namespace lumra::bridge {

// From the kernel's generator directly: OpenSSL's would load and seed the
// whole library on the way to the first window for these 32 bytes.
std::string random_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  if (got < bytes.size()) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string hex;
  hex.reserve(bytes.size() * 2);
  char pair[3];
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  return hex;
}

}  // namespace lumra::bridge
