#pragma once
// The application configuration, built once at start-up.

#include <string>
#include <string_view>
#include <vector>

#include "bridge/permissions.hpp"
#include "core/result.hpp"
#include "platform/window_options.hpp"

namespace lumra::app {

struct DatabaseSettings {
  std::string migrated_url;
  std::vector<std::string> preload;
};

struct AppConfig {
  platform::WindowOptions window;
  bridge::PermissionSet permissions;
  DatabaseSettings database;
};

Result<AppConfig> build_config();

// The path the window opens for a start asset: the skeleton's name alone is
// the origin's root, any other name is appended as a path.
std::string start_path_for(std::string_view asset_name);

}  // namespace lumra::app
