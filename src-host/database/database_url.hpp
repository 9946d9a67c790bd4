#pragma once
// From a database URL ("sqlite:" + file name) to the file it names in the
// per-user folder.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "database/service.hpp"

namespace lumra::database {

// The file-name part of `url`, or the invalid-URL error.
Result<std::string_view> file_name_of(std::string_view url);

// The full path of the database file `url` names, relative to
// config_base/identifier. Creates that folder (with its parents) when it is
// missing. A name that is an absolute path is used unchanged.
Result<std::filesystem::path> database_path(std::string_view url, const ConfigBaseProvider& config_base,
                                            std::string_view identifier);

}  // namespace lumra::database
