/*
 * Checks a page message in stages: nesting depth on the raw text, a parse without exceptions, the
 * token match, then the command name. It returns the first failure's text, or the call with its
 * arguments moved out of the parsed object.
 */
#include "bridge/message.hpp"

namespace lumra::bridge {

using nlohmann::json;

// Counts brackets without parsing. Inside a string, the character after a backslash is skipped so
// an escaped quote does not end the string, and brackets in strings never count. For example,
// [[1],"[["] reaches depth 2.
bool nesting_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

Result<Call> read_message(std::string_view message, std::string_view token) {
  if (!nesting_within(message, kMaxJsonDepth)) {
    return Error{"invalid bridge message: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  json call = json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (call.is_discarded() || !call.is_object()) return Error{"invalid bridge message: not a JSON object"};
  const auto sent_token = call.find("token");
  if (sent_token == call.end() || !sent_token->is_string() || sent_token->get_ref<const std::string&>() != token) {
    return Error{"bridge call refused: it does not come from the application's document"};
  }
  const auto command = call.find("cmd");
  if (command == call.end() || !command->is_string()) {
    return Error{"invalid bridge message: the command name must be a string"};
  }
  Call read{std::move(command->get_ref<std::string&>()), json::object()};
  if (const auto args = call.find("args"); args != call.end() && !args->is_null()) read.args = std::move(*args);
  return read;
}

}  // namespace lumra::bridge
