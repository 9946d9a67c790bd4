// lumra: the desktop program.

#include <string_view>

#include "app/host.hpp"
#include "assets/asset_table.hpp"
#include "platform/main_window.hpp"

int main(int argc, char** argv) {
  // WebKitWebDriver starts the program with --automation; nothing else is an option.
  bool automation = false;
  for (int i = 1; i < argc; ++i) automation = automation || std::string_view(argv[i]) == "--automation";

  return lumra::app::run_host([automation](const lumra::app::AppConfig& config, const lumra::bridge::Bridge& bridge) {
    lumra::platform::WindowOptions options;
    options.label = config.window.label;
    options.title = config.window.title;
    options.width = config.window.width;
    options.height = config.window.height;
    options.resizable = config.window.resizable;
    options.start_path = config.window.start_path;
    options.identifier = config.identity.identifier;
    options.automation = automation;
    return lumra::platform::run_main_window(options, bridge, lumra::assets::embedded_table());
  });
}
