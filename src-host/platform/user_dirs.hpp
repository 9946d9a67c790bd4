#pragma once
// Per-user folders (XDG base directories on Linux).

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumra::platform {

// $XDG_CONFIG_HOME, else ~/.config; nothing when neither can be found.
std::optional<std::filesystem::path> config_base();
// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>.
std::optional<std::filesystem::path> data_dir(std::string_view identifier);
// $XDG_CACHE_HOME/<identifier>, else ~/.cache/<identifier>.
std::optional<std::filesystem::path> cache_dir(std::string_view identifier);

}  // namespace lumra::platform
