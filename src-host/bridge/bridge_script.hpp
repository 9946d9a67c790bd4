#pragma once
// The page half of the bridge: the script that defines __HOST_BRIDGE__.

#include <string>
#include <string_view>

namespace lumra::bridge {

// `transport` is a JavaScript expression evaluating to a function that takes
// the call's JSON text and returns a promise of the envelope's JSON text. It
// is evaluated once, at document start, before any page script, so later
// changes to page globals cannot redirect the calls. `token` is the per-run
// secret that the host checks on every call.
std::string bridge_script(std::string_view transport, std::string_view token);

}  // namespace lumra::bridge
