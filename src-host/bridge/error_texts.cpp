/*
 * Formats the page's error texts by plain concatenation. Names and reasons go in unescaped;
 * error_envelope makes the result valid JSON.
 */
#include "bridge/error_texts.hpp"

namespace lumra::bridge {

std::string acl_refusal(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string invalid_args(std::string_view argument, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string too_many_calls_waiting(std::size_t limit) {
  // For example, a limit of 64 gives "call refused: 64 calls are already waiting; call again once
  // some are answered".
  return "call refused: " + std::to_string(limit) + " calls are already waiting; call again once some are answered";
}

std::string missing_key(std::string_view command, std::string_view argument) {
  return "command " + std::string(command) + " missing required key " + std::string(argument);
}

}  // namespace lumra::bridge
