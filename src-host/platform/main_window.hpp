#pragma once
// The one application window with its web view. Main thread only: every
// function here touches GTK or WebKit.

#include <span>
#include <string>

#include "assets/asset_table.hpp"
#include "bridge/bridge.hpp"
#include "core/result.hpp"

namespace lumra::platform {

struct WindowOptions {
  std::string label;       // "main"
  std::string title;
  int width = 0;           // logical pixels
  int height = 0;
  bool resizable = true;
  std::string start_path;  // "/"
  std::string identifier;  // names the profile folders
  bool automation = false; // allow WebDriver to drive the view (tests)
};

// The private origin the view is served from.
inline constexpr const char* kPrivateScheme = "lumra";
inline constexpr const char* kPrivateOrigin = "lumra://localhost";

// Opens the window and runs the main loop until the window is closed or the
// process receives SIGTERM or SIGINT. The error text is the fatal message.
Result<void> run_main_window(const WindowOptions& options, const bridge::Bridge& bridge,
                             std::span<const assets::Asset> assets);

}  // namespace lumra::platform
