#pragma once
// Asking the user for a folder. The page never names a path: the host asks
// with the system's chooser (or, in the devhost, takes the folder given on
// its command line).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lumra::platform {

enum class FolderUse {
  Export,  // a folder to write a new export into
  Import,  // a folder to read notes from
};

// Asks for a folder and waits for the answer: the folder, or nothing when
// the user cancelled or the application is closing. `title` is the
// chooser's title, in the user's language. Called on a worker thread; it
// blocks that thread, never the main one.
using FolderChooser = std::function<std::optional<std::filesystem::path>(FolderUse use, const std::string& title)>;

}  // namespace lumra::platform
