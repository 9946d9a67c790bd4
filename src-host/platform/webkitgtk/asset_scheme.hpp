#pragma once
// Serves the private scheme (lumra://localhost/...) from the asset table.
// Main thread only.

#include <span>

#include "assets/asset_table.hpp"
#include "platform/webkitgtk/gtk_compat.hpp"

namespace lumra::platform::webkitgtk {

// Registers the private scheme on `context`, secure and CORS-enabled, and
// answers it from `assets`, which must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const std::span<const assets::Asset>& assets);

}  // namespace lumra::platform::webkitgtk
