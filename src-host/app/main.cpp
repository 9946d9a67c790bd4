// lumra: the desktop program.

#include <cstdio>
#include <memory>
#include <string_view>

#include "app/host.hpp"
#include "assets/asset_table.hpp"
#include "core/build_info.hpp"
#include "platform/main_window.hpp"
#include "platform/webkitgtk/folder_chooser.hpp"

int main(int argc, char** argv) {
  // --version alone prints the version, the project's own (CMake's); it
  // needs no display.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%s %s\n", lumra::build_info::kProductName, lumra::build_info::kVersion);
    return 0;
  }
  // WebKitWebDriver starts the program with --automation; nothing else is an option.
  bool automation = false;
  for (int i = 1; i < argc; ++i) automation = automation || std::string_view(argv[i]) == "--automation";

  const auto chooser = std::make_shared<lumra::platform::webkitgtk::DialogFolderChooser>();
  return lumra::app::run_host(
      [automation, &chooser](const lumra::app::AppConfig& config, lumra::bridge::Bridge& bridge) {
        return lumra::platform::run_main_window(config.window, automation, bridge, lumra::assets::embedded_table(),
                                                *chooser);
      },
      chooser);
}
