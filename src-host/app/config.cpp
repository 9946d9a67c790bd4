/*
 * Builds the start-up configuration: the main window opened at the root path, the bridge commands
 * that window's label may call, the database migrated on load and one more to preload.
 */
#include "app/config.hpp"

#include "core/build_info.hpp"

namespace lumra::app {

std::string start_path_for(std::string_view asset_name) {
  // The skeleton page maps to the bare root, and any other asset, such as "about.html", becomes
  // "/about.html".
  if (asset_name == "index.html") return "/";
  std::string path = "/";
  path += asset_name;  // GCC 12 warns wrongly (-Wrestrict) on "/" + std::string here
  return path;
}

Result<AppConfig> build_config() {
  AppConfig config;
  config.window = {"main", "Lumra", 800, 600, true, start_path_for("index.html"), build_info::kIdentifier};
  // Binds the command list to the window built just above through its label, so the two cannot
  // drift apart.
  config.permissions.window_label = config.window.label;
  config.permissions.commands = {"plugin:sql|load",       "plugin:sql|execute",    "plugin:sql|select",
                                 "plugin:sql|close",      "plugin:library|export", "plugin:library|import",
                                 "plugin:library|locations",
                                 "plugin:library|cancel",  "plugin:events|next",   "plugin:pictures|fetch",
                                 "plugin:history|version", "plugin:history|usage", "plugin:history|remove_older",
                                 "plugin:sync|status",     "plugin:sync|choose",   "plugin:sync|pause",
                                 "plugin:sync|resume",     "plugin:sync|stop",     "plugin:sync|deletes",
                                 "plugin:sync|conflict",   "plugin:sync|resolve"};
  config.database.migrated_url = "sqlite:app.db";
  config.database.preload = {"sqlite:folders_lumra.db"};
  return config;
}

}  // namespace lumra::app
