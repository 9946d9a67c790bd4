/*
 * Produces the per-run token by calling random_hex with 32.
 */
#include "bridge/token.hpp"

#include "core/random_hex.hpp"

namespace lumra::bridge {

std::string random_token() { return random_hex(32); }

}  // namespace lumra::bridge
