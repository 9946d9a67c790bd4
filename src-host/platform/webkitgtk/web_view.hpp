#pragma once
// The web view and what it is made of: the profile in the per-user folders,
// the private scheme, the settings, the navigation policy, and WebDriver
// support when asked for. Main thread only.

#include <span>
#include <string>

#include "assets/asset_table.hpp"
#include "core/result.hpp"
#include "platform/webkitgtk/gtk_compat.hpp"
#include "platform/window_options.hpp"

namespace lumra::platform::webkitgtk {

// Prefers the plain software paths when the machine has no GPU render node.
// Call before GTK starts.
void choose_rendering();

class WebView {
 public:
  // `assets` (the span object itself) must outlive the view.
  static Result<WebView> create(const WindowOptions& options, bool automation,
                                const std::span<const assets::Asset>& assets);

  WebKitWebView* view() const { return view_.get(); }
  WebKitUserContentManager* content() const { return content_.get(); }

  // Ends the web process now (it may be busy in a script and would not end
  // by itself when we do), without the reload an unexpected end gets.
  void terminate_web_process();

 private:
  WebView() = default;

  compat::Profile profile_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitSettings> settings_;
  GObjectPtr<WebKitWebView> view_;  // sunk: the window holds a second reference
};

}  // namespace lumra::platform::webkitgtk
