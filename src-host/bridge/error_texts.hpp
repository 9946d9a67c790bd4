#pragma once
// The bridge's error texts, as the page reads them.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumra::bridge {

std::string acl_refusal(std::string_view name);
std::string command_not_found(std::string_view name);
std::string invalid_args(std::string_view argument, std::string_view command, std::string_view reason);
std::string missing_key(std::string_view command, std::string_view argument);
// The answer to a call that arrives once the bridge is closed.
inline constexpr std::string_view kClosingRefusal = "the application is closing: the call was not run";
std::string too_many_calls_waiting(std::size_t limit);

}  // namespace lumra::bridge
