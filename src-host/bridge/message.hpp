#pragma once
// Reading one call's message text from the page: {"token", "cmd", "args",
// "options"}. Pure functions; thread-safe.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace lumra::bridge {

// Refuses JSON texts nested deeper than this before parsing them.
inline constexpr int kMaxJsonDepth = 256;
bool nesting_within(std::string_view json_text, int max_depth);

// A call as the page sent it; `args` is an empty object when absent or null.
struct Call {
  std::string command;
  nlohmann::json args;
};

// The call in `message` when it is a JSON object carrying `token` and a
// command name; the error text otherwise.
Result<Call> read_message(std::string_view message, std::string_view token);

}  // namespace lumra::bridge
