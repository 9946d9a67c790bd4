/*
 * Parses and checks the http and https addresses the picture fetcher takes, and resolves redirect
 * targets against them. parse_web_address refuses anything outside the accepted form with a text
 * saying why, and splits the rest into scheme, host, port and target. origin() and text() rebuild
 * an address from those parts. resolve_location builds the absolute text for each kind of Location
 * and passes it through parse_web_address again, so a redirect meets the same checks as the first
 * address.
 */
#include "net/web_address.hpp"

#include <charconv>

#include "core/ascii.hpp"

namespace lumra::net {
namespace {

bool is_scheme_char(char c) {
  return ascii_is_alnum(c) || c == '+' || c == '-' || c == '.';
}

// The scheme before the first colon, when the text starts with one.
std::string_view scheme_of(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (!ascii_is_alpha(text.front())) return {};
  for (char c : text.substr(0, colon)) {
    if (!is_scheme_char(c)) return {};
  }
  return text.substr(0, colon);
}

bool is_host_char(char c) {
  return ascii_is_alnum(c) || c == '.' || c == '-' || c == '_' || c == '~';
}

Result<void> check_host(std::string_view host) {
  if (host.empty()) return Error{"the address names no host"};
  // A bracketed host only needs at least one hex digit, colon or dot between its brackets, and
  // nothing else; its form beyond that is not checked.
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return Error{"the address's host is not a valid IPv6 address"};
    for (char c : host.substr(1, host.size() - 2)) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.')) {
        return Error{"the address's host is not a valid IPv6 address"};
      }
    }
    return {};
  }
  for (char c : host) {
    if (!is_host_char(c)) return Error{"the address's host holds a character a host name cannot hold"};
  }
  return {};
}

}  // namespace

std::string WebAddress::origin() const {
  const bool default_port = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
  return scheme + "://" + host + (default_port ? "" : ":" + std::to_string(port));
}

Result<WebAddress> parse_web_address(std::string_view address) {
  if (address.size() > kMaxAddressLength) {
    return Error{"the address is longer than " + std::to_string(kMaxAddressLength) + " characters"};
  }
  // Every byte must be printable ASCII, which keeps spaces and controls out of everything later
  // built from the address.
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7f || c >= 0x80) return Error{"the address holds spaces, controls or non-ASCII characters"};
  }
  const std::string scheme = ascii_lower(scheme_of(address));
  if (scheme != "http" && scheme != "https") return Error{"only http and https addresses are fetched"};
  // Skips the scheme and its colon; only a scheme of "http" or "https" gets this far.
  std::string_view rest = address.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return Error{"the address names no host"};
  rest.remove_prefix(2);
  const auto authority_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  // The authority ends at the first /, ? or #, so an @ in the path or query is allowed, but one
  // before the host is not.
  if (authority.find('@') != std::string_view::npos) return Error{"the address holds a user name or password"};

  WebAddress parsed;
  parsed.scheme = scheme;
  parsed.port = scheme == "https" ? 443 : 80;
  std::string_view host = authority;
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // A colon after the last ']' starts a port: "[::1]:8080" gives host "[::1]" and port 8080,
  // "[::1]" keeps the default port, and so does an empty port as in "h:".
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    const std::string_view port = authority.substr(colon + 1);
    if (!port.empty()) {
      int value = 0;
      const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (failure != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
        return Error{"the address's port is not a number from 1 to 65535"};
      }
      parsed.port = value;
    }
  }
  if (auto checked = check_host(host); !checked) return Error{checked.error()};
  parsed.host = ascii_lower(host);
  const std::string_view target = rest.substr(0, rest.find('#'));
  parsed.target = target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
  return parsed;
}

Result<WebAddress> resolve_location(const WebAddress& base, std::string_view location) {
  if (!scheme_of(location).empty()) return parse_web_address(location);
  if (location.starts_with("//")) return parse_web_address(base.scheme + ":" + std::string(location));
  if (location.starts_with("/")) return parse_web_address(base.origin() + std::string(location));
  // Relative to the base's folder: its path up to the last "/".
  const std::string_view path = std::string_view(base.target).substr(0, base.target.find('?'));
  const std::string folder(path.substr(0, path.rfind('/') + 1));
  return parse_web_address(base.origin() + folder + std::string(location));
}

}  // namespace lumra::net
