#include "bridge/token.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <random>

namespace lumra::bridge {

std::string random_token() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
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
