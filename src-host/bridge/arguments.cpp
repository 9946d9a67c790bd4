/*
 * Checks a command's JSON arguments against its declared list, in list order, and returns the
 * first problem as an error text. The text names the argument and the command and describes the
 * value found by its JSON type.
 */
#include "bridge/arguments.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/error_texts.hpp"
#include "core/json_text.hpp"

namespace lumra::bridge {
namespace {

using nlohmann::json;

std::string describe_unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: {
      std::string text = value.dump();
      // A float that dumps without a point or exponent gets ".0" appended, so it still reads as
      // floating point.
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case json::value_t::string: return "string " + json_text(value);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

}  // namespace

Result<void> read_args(const Command& command, const json& args) {
  for (const ArgSpec& argument : command.args) {
    const auto found = args.is_object() ? args.find(argument.name) : args.end();
    const bool present = args.is_object() && found != args.end();
    // The object check sits inside the loop, so a command with no declared arguments accepts any
    // `args`, even a non-object.
    if (!args.is_object()) {
      return Error{invalid_args(argument.name, command.name, invalid_type(args, "a map of arguments"))};
    }
    switch (argument.kind) {
      case ArgKind::Text:
        if (!present) return Error{invalid_args(argument.name, command.name, missing_key(command.name, argument.name))};
        if (!found->is_string()) return Error{invalid_args(argument.name, command.name, invalid_type(*found, "a string"))};
        break;
      case ArgKind::OptionalText:
        // Optional text may be absent or null; only a present value that is neither null nor a
        // string fails.
        if (present && !found->is_null() && !found->is_string()) {
          return Error{invalid_args(argument.name, command.name, invalid_type(*found, "a string"))};
        }
        break;
      case ArgKind::Count:
        if (!present) return Error{invalid_args(argument.name, command.name, missing_key(command.name, argument.name))};
        // A required count must be present, then shares the optional case's number check.
        [[fallthrough]];
      case ArgKind::OptionalCount:
        // Null passes only for OptionalCount. Integers pass if unsigned or non-negative, so -1 and
        // 2.5 both fail.
        if (present && (argument.kind == ArgKind::Count || !found->is_null()) && !found->is_number_unsigned() &&
            !(found->is_number_integer() && found->get<std::int64_t>() >= 0)) {
          return Error{invalid_args(argument.name, command.name, invalid_type(*found, "a whole number from 0 up"))};
        }
        break;
      case ArgKind::List:
        if (!present) return Error{invalid_args(argument.name, command.name, missing_key(command.name, argument.name))};
        // Only the container type is checked; the list's elements are not examined.
        if (!found->is_array()) {
          return Error{invalid_args(argument.name, command.name, invalid_type(*found, "a sequence"))};
        }
        break;
    }
  }
  return {};
}

}  // namespace lumra::bridge
