/*
 * Splices the value's text into the success envelope and builds the error envelope through
 * json_text.
 */
#include "bridge/envelope.hpp"

#include "core/json_text.hpp"

namespace lumra::bridge {

std::string success_envelope(const JsonText& value) {
  std::string out;
  // The 20 is the 19-character prefix plus the closing brace.
  out.reserve(value.text.size() + 20);
  out += R"({"ok":true,"value":)";
  out += value.text;
  out += '}';
  return out;
}

std::string error_envelope(std::string_view error) {
  return json_text({{"ok", false}, {"error", std::string(error)}});
}

}  // namespace lumra::bridge
