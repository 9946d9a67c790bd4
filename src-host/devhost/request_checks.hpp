#pragma once
// The devhost's checks of a request's head (request line and headers), made
// before any body is read. Pure functions over borrowed text; callable from
// any thread.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumra::devhost {

inline constexpr std::string_view kInvokePath = "/__lumra/invoke";
inline constexpr std::string_view kTokenHeader = "X-Lumra-Token";

// The largest body the devhost reads: far above any bridge call the page
// makes (a note of several megabytes), far below what would hurt.
inline constexpr std::size_t kMaxRequestBody = std::size_t{64} << 20;

struct Header {
  std::string_view name;
  std::string_view value;
};

// One request as it arrived, every header in order, duplicates included.
struct RequestHead {
  std::string_view method;
  std::string_view target;  // as written on the request line
  // The path the server routes by: the target's path with its escapes
  // decoded as the server decodes them ("/__lumra/%69nvoke" is the bridge).
  std::string_view path;
  std::span<const Header> headers;
};

// What this devhost serves.
struct Expectations {
  std::string_view host;    // "127.0.0.1:PORT"
  std::string_view origin;  // "http://127.0.0.1:PORT"
  std::string_view token;   // the bridge's per-run token
  std::size_t max_body = kMaxRequestBody;
};

struct Refusal {
  int status;
  std::string text;
};

// The refusal for a request that must not be served, or nothing. In order:
// a target that is not a path (absolute form, "*") and a missing or
// repeated Host or a repeated Content-Length (400); a foreign Host, which
// means another name resolved to us, as in DNS rebinding (421); a bridge
// call without the devhost's own Origin and token (403); a body length that
// is unreadable (400) or too large (413).
std::optional<Refusal> check_request(const RequestHead& head, const Expectations& expected);

}  // namespace lumra::devhost
