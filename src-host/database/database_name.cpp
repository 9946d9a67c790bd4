#include "database/database_name.hpp"

#include <array>

#include "core/ascii.hpp"
#include "database/errors.hpp"

namespace lumra::database {
namespace {

bool is_name_character(char c) {
  return ascii_is_alnum(c) || c == '.' || c == '_' || c == '-';
}

// Why `name` is not a plain file name of the folder, or empty when it is.
std::string_view name_fault(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxDatabaseNameLength) return "the name is longer than 255 bytes";
  for (const char c : name) {
    if (c == '/' || c == '\\') return "the name holds a path separator";
    if (c == ':' || c == '?' || c == '%' || c == '#') return "the name holds a URI form";
    if (!is_name_character(c)) return "the name holds a character other than letters, digits, '.', '_' and '-'";
  }
  if (name.find("..") != std::string_view::npos) return "the name holds \"..\"";
  if (name.front() == '.') return "the name starts with '.'";
  // A companion file opened as a database would be taken for a database of
  // its own by SQLite and spoil the one it belongs to.
  constexpr std::array<std::string_view, 3> kCompanions = {"-wal", "-shm", "-journal"};
  for (const std::string_view suffix : kCompanions) {
    if (name.ends_with(suffix)) return "the name is that of SQLite's companion file";
  }
  return {};
}

}  // namespace

Result<std::string_view> file_name_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(0, colon) != "sqlite") return Error{invalid_url(url)};
  // A NUL would silently cut the file name short.
  if (url.find('\0') != std::string_view::npos) return Error{invalid_url(url)};
  const std::string_view name = url.substr(colon + 1);
  if (const std::string_view fault = name_fault(name); !fault.empty()) return Error{invalid_database_name(url, fault)};
  return name;
}

}  // namespace lumra::database
