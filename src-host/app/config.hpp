#pragma once
// The application configuration, built once at start-up.

#include <string>
#include <vector>

#include "app/identity.hpp"
#include "bridge/permissions.hpp"
#include "core/result.hpp"
#include "database/service.hpp"

namespace lumra::app {

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;   // logical pixels
  int height = 0;
  bool resizable = true;
  std::string start_path;  // path on the private origin
};

struct DatabaseSettings {
  std::string migrated_url;
  std::vector<std::string> preload;
};

struct AppConfig {
  Identity identity;
  WindowConfig window;
  bridge::PermissionSet permissions;
  DatabaseSettings database;
};

Result<AppConfig> build_config();

// The path the window opens for a start asset: the skeleton's name alone is
// the origin's root, any other name is appended as a path.
std::string start_path_for(std::string_view asset_name);

}  // namespace lumra::app
