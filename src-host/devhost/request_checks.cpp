/*
 * Checks a request's head against what this devhost serves and returns the first refusal in a
 * fixed order, or nothing. find_header counts case-insensitive matches so that duplicates can be
 * refused, and parse_length accepts only a whole run of decimal digits.
 */
#include "devhost/request_checks.hpp"

#include <charconv>
#include <cstdint>

#include "core/ascii.hpp"

namespace lumra::devhost {
namespace {

// The values of header `name`, counted; `first` gets the first one.
std::size_t find_header(std::span<const Header> headers, std::string_view name, std::string_view& first) {
  std::size_t count = 0;
  for (const Header& header : headers) {
    if (!ascii_equal_ignoring_case(header.name, name)) continue;
    // Only the first match takes the test, so `first` keeps the earliest value and later
    // duplicates just raise the count.
    if (count++ == 0) first = header.value;
  }
  return count;
}

// Digits only: no sign, no blanks, no list ("5, 5").
std::optional<std::uint64_t> parse_length(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text, a trailing comma as in "5, 5", and a value past uint64 (out of range) all come
  // back as nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Refusal> check_request(const RequestHead& head, const Expectations& expected) {
  if (head.target.empty() || head.target.front() != '/') {
    return Refusal{400, "bad request: the target must be a path"};
  }
  std::string_view host;
  if (find_header(head.headers, "Host", host) != 1) {
    return Refusal{400, "bad request: exactly one Host header is required"};
  }
  std::string_view length_text;
  const std::size_t lengths = find_header(head.headers, "Content-Length", length_text);
  if (lengths > 1) return Refusal{400, "bad request: more than one Content-Length header"};
  // The Content-Length count is checked first, so a repeated length gets 400 even from a foreign
  // Host.
  if (host != expected.host) return Refusal{421, "misdirected request"};

  // This matches the decoded path rather than the target, so an escaped spelling of the bridge
  // path still needs the Origin and token.
  if (head.path == kInvokePath) {
    std::string_view origin;
    std::string_view token;
    if (find_header(head.headers, "Origin", origin) != 1 || origin != expected.origin ||
        find_header(head.headers, kTokenHeader, token) != 1 || token != expected.token) {
      return Refusal{403, "bridge calls are accepted only from the devhost's own documents"};
    }
  }
  if (lengths == 1) {
    const auto length = parse_length(length_text);
    if (!length) return Refusal{400, "bad request: the Content-Length is not a number"};
    // A length equal to max_body passes; one byte more gets 413.
    if (*length > expected.max_body) {
      return Refusal{413, "request body too large: more than " + std::to_string(expected.max_body) + " bytes"};
    }
  }
  return std::nullopt;
}

}  // namespace lumra::devhost
