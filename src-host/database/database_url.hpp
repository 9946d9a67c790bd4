#pragma once
// From a database URL ("sqlite:" + file name) to the file it names in the
// per-user folder. Thread-safe (no state).

#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "database/config_folder.hpp"

namespace lumra::database {

// The full path of the database file `url` names, inside
// config_base/identifier; the name is checked by file_name_of
// (database_name.hpp) first. Creates that folder (with its parents) when it
// is missing.
Result<std::filesystem::path> database_path(std::string_view url, const ConfigBaseProvider& config_base,
                                            std::string_view identifier);

}  // namespace lumra::database
