#include "database/binding.hpp"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "database/errors.hpp"

namespace lumra::database {
namespace {

using nlohmann::json;

constexpr std::size_t kBeyondAnyValue = std::numeric_limits<std::size_t>::max();

// The 0-based value position a named placeholder ("?N" or "$N") asks for.
Result<std::size_t> position_of(std::string_view name) {
  const char sigil = name.front();
  if (sigil == ':' || sigil == '@') return Error{unsupported_parameter_format(name)};
  if (sigil != '$' && sigil != '?') return Error{unsupported_parameter_format(name)};
  const std::string_view digits = name.substr(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return Error{non_integer_parameter(name)};
  }
  std::size_t number = 0;
  for (const char digit : digits) {
    if (number > (kBeyondAnyValue - 9) / 10) return kBeyondAnyValue;  // far beyond any list
    number = number * 10 + static_cast<std::size_t>(digit - '0');
  }
  // SQLite itself refuses "?0"; "$0" is a valid name to it but names no value.
  if (number == 0) return Error{invalid_data("parameter " + std::string(name) + " refers to no value; values are numbered from 1")};
  return number - 1;
}

int bind_text(sqlite3_stmt* statement, int index, std::string_view text, sqlite3_destructor_type lifetime) {
  return sqlite3_bind_text64(statement, index, text.data(), text.size(), lifetime, SQLITE_UTF8);
}

int bind_value(sqlite3_stmt* statement, int index, const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return sqlite3_bind_null(statement, index);
    case json::value_t::string:
      // The values outlive the statement's use; no copy needed.
      return bind_text(statement, index, value.get_ref<const std::string&>(), SQLITE_STATIC);
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      // Every number binds as REAL; column affinity turns whole numbers in
      // INTEGER columns back into integers.
      return sqlite3_bind_double(statement, index, value.get<double>());
    case json::value_t::boolean:
      return bind_text(statement, index, value.get<bool>() ? "true" : "false", SQLITE_STATIC);
    default:
      // Lists and objects bind as their compact JSON text.
      return bind_text(statement, index, json_text(value), SQLITE_TRANSIENT);
  }
}

}  // namespace

Result<void> bind_values(sqlite3_stmt* statement, const json& values, std::size_t& next_bare) {
  const int count = sqlite3_bind_parameter_count(statement);
  // Every placeholder is checked before any is bound, so a refused name is
  // reported wherever it stands.
  std::vector<std::size_t> positions;
  positions.reserve(static_cast<std::size_t>(count));
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    if (name == nullptr) {
      positions.push_back(next_bare++);
      continue;
    }
    auto wanted = position_of(name);
    if (!wanted) return Error{wanted.error()};
    positions.push_back(wanted.value());
  }
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] >= values.size()) break;
    if (const int bound = bind_value(statement, static_cast<int>(i) + 1, values[positions[i]]); bound != SQLITE_OK) {
      return Error{database_error(bound, sqlite3_errstr(bound))};
    }
  }
  return {};
}

}  // namespace lumra::database
