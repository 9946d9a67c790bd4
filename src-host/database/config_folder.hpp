#pragma once
// Where the per-user folder of the database files comes from.

#include <filesystem>
#include <functional>
#include <optional>

namespace lumra::database {

// The user's base folder for application configuration, or nothing when it
// cannot be determined. The service joins the application identifier to it.
using ConfigBaseProvider = std::function<std::optional<std::filesystem::path>()>;

}  // namespace lumra::database
