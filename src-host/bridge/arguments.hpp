#pragma once
// Checking a call's arguments against its command's list. Pure; thread-safe.

#include <nlohmann/json.hpp>

#include "bridge/command.hpp"
#include "core/result.hpp"

namespace lumra::bridge {

// Checks `args` against the handler's argument list; the error text on failure.
Result<void> read_args(const Command& command, const nlohmann::json& args);

}  // namespace lumra::bridge
