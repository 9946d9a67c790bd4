#pragma once
// The "library" command group: the whole library out to a folder of
// Markdown files and back in, and where the library lives. The page reads
// and writes the notes with SQL; these commands only ask the user for a
// folder and write or read the files there, so the page never names a path.

#include <filesystem>

#include "bridge/command.hpp"
#include "platform/folder_chooser.hpp"

namespace lumra::app {

// `library_folder` holds app.db; backups are kept in its "backups" folder.
bridge::CommandGroup library_commands(std::filesystem::path library_folder, platform::FolderChooser choose_folder);

}  // namespace lumra::app
