#pragma once
// The per-run secret that the bridge script sends with every call.

#include <string>

namespace lumra::bridge {

// 32 random bytes, hex encoded.
std::string random_token();

}  // namespace lumra::bridge
