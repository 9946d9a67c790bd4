#pragma once
// Applies the navigation rule (platform/navigation.hpp) to a view: the view
// stays on the private origin, and http, https and mailto addresses that
// the user activated go to the default application. Main thread only.

#include "platform/webkitgtk/gtk_compat.hpp"

namespace lumra::platform::webkitgtk {

void apply_navigation_policy(WebKitWebView* view);

}  // namespace lumra::platform::webkitgtk
