#pragma once
// The devhost's folder chooser: it has no dialog, so it answers every
// question at once, on the calling thread, with the folder given on the
// command line for that use, or nothing (cancelled) when none was given.
// Thread-safe (it only reads what it was built with).

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/folder_chooser.hpp"

namespace lumra::devhost {

class GivenFolders final : public platform::FolderChooser {
 public:
  GivenFolders(std::optional<std::filesystem::path> export_folder, std::optional<std::filesystem::path> import_folder,
               std::optional<std::filesystem::path> sync_folder = std::nullopt)
      : export_folder_(std::move(export_folder)), import_folder_(std::move(import_folder)),
        sync_folder_(std::move(sync_folder)) {}

  void choose(platform::FolderUse use, std::string, platform::FolderAnswer answer) override {
    switch (use) {
      case platform::FolderUse::Export: answer(export_folder_); return;
      case platform::FolderUse::Import: answer(import_folder_); return;
      case platform::FolderUse::Sync: answer(sync_folder_); return;
    }
  }

 private:
  const std::optional<std::filesystem::path> export_folder_;
  const std::optional<std::filesystem::path> import_folder_;
  const std::optional<std::filesystem::path> sync_folder_;
};

}  // namespace lumra::devhost
