#pragma once
// The devhost: the same asset table and bridge as the window, behind HTTP on
// 127.0.0.1, for tests and debugging in an ordinary browser.

#include <signal.h>

#include <span>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "bridge/bridge.hpp"
#include "core/result.hpp"
#include "devhost/request_checks.hpp"

namespace lumra::devhost {

// SIGTERM and SIGINT are taken with sigwait: block them in the main thread
// before any other thread starts, so every thread inherits the mask.
sigset_t stop_signals();
void block_stop_signals();

// Puts `script` (tagged with `nonce`) at the start of the document's head,
// before any of the document's own scripts.
std::string inject_script(std::string_view html, std::string_view script, std::string_view nonce);

// Serves on 127.0.0.1:`port` (0 = any free port), prints the origin as the
// first line of standard output, and returns when SIGTERM or SIGINT arrives.
Result<void> serve(int port, bridge::Bridge& bridge, std::span<const assets::Asset> assets);

}  // namespace lumra::devhost
