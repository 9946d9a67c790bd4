#pragma once
// The one application window with its web view. Main thread only: every
// function here touches GTK or WebKit. The backend lives in webkitgtk/.

#include <span>

#include "assets/asset_table.hpp"
#include "bridge/bridge.hpp"
#include "core/result.hpp"
#include "platform/window_options.hpp"

namespace lumra::platform {

namespace webkitgtk {
class DialogFolderChooser;
}

// The private origin the view is served from.
inline constexpr const char* kPrivateScheme = "lumra";
inline constexpr const char* kPrivateOrigin = "lumra://localhost";

// Opens the window and runs the main loop until the window is closed or the
// process receives SIGTERM or SIGINT; then closes the bridge, delivers the
// answers of the calls it waited for, ends the web process and destroys the
// window (the order is in webkitgtk/bridge_transport.hpp). `automation` lets
// WebDriver drive the view (tests). `chooser` asks its questions over the
// window while it is open. The error text is the fatal message.
Result<void> run_main_window(const WindowOptions& options, bool automation, bridge::Bridge& bridge,
                             std::span<const assets::Asset> assets, webkitgtk::DialogFolderChooser& chooser);

}  // namespace lumra::platform
