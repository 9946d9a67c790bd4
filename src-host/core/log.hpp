#pragma once
// Minimal logging to standard error. Debug lines are printed only when the
// environment variable LUMRA_LOG is "debug" (a development aid).

#include <string_view>

namespace lumra::log {

bool debug_enabled();
void debug(std::string_view message);
void info(std::string_view message);
void error(std::string_view message);

}  // namespace lumra::log
