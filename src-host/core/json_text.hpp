#pragma once
// The one way the host writes a JSON value as text: compact, and any invalid
// UTF-8 in its strings replaced (U+FFFD) rather than thrown about, since
// strings may come from files, notes or the network.

#include <string>

#include <nlohmann/json.hpp>

namespace lumra {

inline std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace lumra
