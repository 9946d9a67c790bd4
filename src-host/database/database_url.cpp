#include "database/database_url.hpp"

#include "database/database_name.hpp"
#include "database/errors.hpp"
#include "core/private_files.hpp"
#include "core/utf8.hpp"

namespace lumra::database {

Result<std::filesystem::path> database_path(std::string_view url, const ConfigBaseProvider& config_base,
                                            std::string_view identifier) {
  auto name = file_name_of(url);
  if (!name) return Error{name.error()};

  const std::optional<std::filesystem::path> found = database_folder(config_base, identifier);
  if (!found) return Error{std::string(kNoConfigFolder)};
  const std::filesystem::path& folder = *found;
  if (auto made = make_private_folder(folder); !made) {
    return Error{std::string(kCannotCreateConfigFolder) + ": " + made.error()};
  }

  std::filesystem::path file = folder / std::filesystem::path(std::string(name.value()));
  // Folder names come from the environment as bytes; SQLite wants UTF-8.
  if (!is_valid_utf8(file.native())) return Error{std::string(kPathNotUnicode)};
  // Files an earlier version left readable by others; SQLite gives a new
  // -wal and -shm the database file's own mode.
  for (const char* suffix : {"", "-wal", "-shm"}) mend_private_file(file.string() + suffix);
  return file;
}

}  // namespace lumra::database
