#include "app/config.hpp"

namespace lumra::app {

std::string start_path_for(std::string_view asset_name) {
  if (asset_name == "index.html") return "/";
  return "/" + std::string(asset_name);
}

Result<AppConfig> build_config() {
  auto version = parse_semantic_version(kVersion);
  if (!version) return Error{version.error()};

  AppConfig config;
  config.identity = {std::string(kProductName), std::move(version).value(), std::string(kVersion),
                     std::string(kIdentifier), std::string(kDescription)};
  config.window = {"main", "Lumra", 800, 600, true, start_path_for("index.html")};
  config.permissions.window_label = "main";
  config.permissions.commands = {"plugin:sql|load", "plugin:sql|execute", "plugin:sql|select", "plugin:sql|close"};
  config.database.migrated_url = "sqlite:app.db";
  config.database.preload = {"sqlite:folders_lumra.db"};
  return config;
}

}  // namespace lumra::app
