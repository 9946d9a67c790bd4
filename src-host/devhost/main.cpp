// lumra-devhost --port N [--export-folder DIR] [--import-folder DIR]
// [--sync-folder DIR]: the application's document and bridge on
// http://127.0.0.1:N/ for tests and debugging. An export or an import goes to
// the folder given here, as if the user had chosen it; without one it is
// cancelled. The sync folder is synced from start-up with no page open (and
// is what choosing a sync folder picks).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/host.hpp"
#include "assets/asset_table.hpp"
#include "devhost/devhost_server.hpp"
#include "devhost/given_folders.hpp"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: lumra-devhost --port N [--export-folder DIR] [--import-folder DIR] [--sync-folder DIR]"
               "   (N = 0 picks a free port)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::optional<std::filesystem::path> export_folder;
  std::optional<std::filesystem::path> import_folder;
  std::optional<std::filesystem::path> sync_folder;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--export-folder" && i + 1 < argc) {
      export_folder = argv[++i];
    } else if (arg == "--sync-folder" && i + 1 < argc) {
      std::error_code ignored;
      sync_folder = std::filesystem::absolute(argv[++i], ignored).lexically_normal();
    } else if (arg == "--import-folder" && i + 1 < argc) {
      import_folder = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || value < 0 || value > 65535) return usage();
      port = static_cast<int>(value);
    } else {
      return usage();
    }
  }
  lumra::devhost::block_stop_signals();
  return lumra::app::run_host(
      [port](const lumra::app::AppConfig&, lumra::bridge::Bridge& bridge) {
        return lumra::devhost::serve(port, bridge, lumra::assets::embedded_table());
      },
      std::make_shared<lumra::devhost::GivenFolders>(export_folder, import_folder, sync_folder), sync_folder);
}
