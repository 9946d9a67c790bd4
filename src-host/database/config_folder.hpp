#pragma once
// Where the per-user folder of the database files comes from.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace lumra::database {

// The user's base folder for application configuration, or nothing when it
// cannot be determined. The service joins the application identifier to it.
using ConfigBaseProvider = std::function<std::optional<std::filesystem::path>()>;

// The folder of the database files (and of the library's backups): the
// application's folder in the configuration base. Built here only, so that
// the service and the host never disagree about it.
inline std::optional<std::filesystem::path> database_folder(const ConfigBaseProvider& config_base,
                                                            std::string_view identifier) {
  std::optional<std::filesystem::path> base = config_base ? config_base() : std::nullopt;
  if (base) *base /= identifier;
  return base;
}

}  // namespace lumra::database
