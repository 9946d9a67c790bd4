#pragma once
// An http or https address as the picture fetcher takes it: anything else
// (another scheme, a user name or password, spaces or controls, no host) is
// refused with a text that says why. Thread-safe: pure functions.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace lumra::net {

// Longer addresses are refused; no picture needs one.
inline constexpr std::size_t kMaxAddressLength = 8192;

struct WebAddress {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // as written, IPv6 with its brackets
  int port = 0;        // the scheme's own when none is written
  std::string target;  // path and query, "/" at least; never the fragment

  // "https://host:port", for the HTTP client.
  std::string origin() const;
  std::string text() const { return origin() + target; }
};

Result<WebAddress> parse_web_address(std::string_view address);

// Where a redirect's Location leads from `base`: an absolute address, one
// without a scheme ("//host/x"), an absolute path or a relative one.
Result<WebAddress> resolve_location(const WebAddress& base, std::string_view location);

}  // namespace lumra::net
