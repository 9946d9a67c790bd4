#pragma once
// The start-up and shut-down sequence shared by the window program and the
// devhost. The caller supplies the event loop (its platform backend).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/config.hpp"
#include "bridge/bridge.hpp"
#include "core/result.hpp"
#include "platform/folder_chooser.hpp"

namespace lumra::app {

inline constexpr int kFatalExitStatus = 101;

// Runs on the main thread until the application exits; its error text is
// the fatal message.
// The loop may close the bridge on its way out (the window does, so that
// answers reach its view before the view goes); afterwards the worker pool is
// joined, so calls still running finish before the databases close.
using EventLoop = std::function<Result<void>(const AppConfig& config, bridge::Bridge& bridge)>;

// Builds the configuration and the application, runs `loop`, then closes
// every database. `chooser` asks the user for the folder of an export
// or an import, or the sync folder. `sync_folder` is synced from start-up,
// as if chosen (the devhost's --sync-folder). Returns the process exit
// status.
int run_host(const EventLoop& loop, std::shared_ptr<platform::FolderChooser> chooser,
             std::optional<std::filesystem::path> sync_folder = std::nullopt);

// Prints the fatal message and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace lumra::app
