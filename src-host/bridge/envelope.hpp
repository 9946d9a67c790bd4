#pragma once
// The answer envelope sent to the page: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.

#include <string>
#include <string_view>

#include "bridge/command.hpp"

namespace lumra::bridge {

// The value's text is put in as it is, never re-parsed.
std::string success_envelope(const JsonText& value);
// Always valid JSON, whatever bytes the error text holds.
std::string error_envelope(std::string_view error);

}  // namespace lumra::bridge
