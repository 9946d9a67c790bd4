/*
 * Drives check_request with a table of requests against one set of expectations: host, origin,
 * token and a 1000-byte body limit. Status 400 covers malformed targets, a missing or repeated
 * Host, and a bad or repeated Content-Length. 421 is for a foreign Host. 403 is for a bridge call
 * without the expected Origin or without exactly one matching token. 413 is for a body over the
 * limit.
 */
#include "devhost/request_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumra::devhost {
namespace {

constexpr std::string_view kHost = "127.0.0.1:4000";
constexpr std::string_view kOrigin = "http://127.0.0.1:4000";
constexpr std::string_view kToken = "t0ken";

// One request and the status it must get, with status 0 meaning the request is served.
struct Case {
  const char* name;
  const char* method;
  const char* target;
  std::vector<Header> headers;
  int status;                  // 0: served
  // The escaped bridge cases set this, so the checks run on the decoded route, not on the raw
  // target.
  const char* path = nullptr;  // as the server decodes it; default: the target up to '?'
};

TEST(RequestChecks, RefuseWhatTheDevhostMustNotServe) {
  const Header host{"Host", kHost};
  const Header origin{"Origin", kOrigin};
  const Header token{kTokenHeader, kToken};
  const std::vector<Case> cases = {
      {"a document", "GET", "/settings?x=1", {host}, 0},
      {"a header name in any case", "GET", "/", {{"hOST", kHost}}, 0},
      {"a bridge call", "POST", "/__lumra/invoke", {host, origin, token, {"Content-Length", "120"}}, 0},
      {"a body at the limit", "POST", "/__lumra/invoke", {host, origin, token, {"content-length", "1000"}}, 0},
      {"an absolute-form target", "GET", "http://127.0.0.1:4000/", {host}, 400},
      {"an asterisk target", "OPTIONS", "*", {host}, 400},
      {"no target", "GET", "", {host}, 400},
      {"no Host", "GET", "/", {}, 400},
      {"two Hosts, ours first", "GET", "/", {host, {"Host", "attacker.example"}}, 400},
      {"two equal Hosts", "GET", "/", {host, host}, 400},
      {"two Content-Lengths", "POST", "/__lumra/invoke",
       {host, origin, token, {"Content-Length", "5"}, {"content-length", "5"}}, 400},
      {"a foreign Host", "GET", "/", {{"Host", "attacker.example:4000"}}, 421},
      {"a bridge call from a foreign Origin", "POST", "/__lumra/invoke",
       {host, {"Origin", "http://attacker.example"}, token}, 403},
      {"a bridge call without Origin", "POST", "/__lumra/invoke", {host, token}, 403},
      {"a bridge call without the token", "POST", "/__lumra/invoke", {host, origin}, 403},
      {"a bridge call with a wrong token", "POST", "/__lumra/invoke?x", {host, origin, {kTokenHeader, "t0kem"}}, 403},
      {"a bridge call with two tokens", "POST", "/__lumra/invoke", {host, origin, token, token}, 403},
      // The path is what the server routes by, escapes decoded.
      {"an escaped bridge call without Origin or token", "POST", "/__lumra/%69nvoke", {host}, 403, "/__lumra/invoke"},
      {"an escaped bridge call", "POST", "/__lumra/%69nvoke", {host, origin, token}, 0, "/__lumra/invoke"},
      // The token is refused before the length is looked at.
      {"a huge body with a wrong token", "POST", "/__lumra/invoke", {host, origin, {"Content-Length", "314572800"}}, 403},
      {"a huge body", "POST", "/__lumra/invoke", {host, origin, token, {"Content-Length", "314572800"}}, 413},
      {"a body one byte too long", "POST", "/", {host, {"Content-Length", "1001"}}, 413},
      {"a length beyond 64 bits", "POST", "/", {host, {"Content-Length", "99999999999999999999999"}}, 400},
      {"a negative length", "POST", "/", {host, {"Content-Length", "-1"}}, 400},
      {"a length list", "POST", "/", {host, {"Content-Length", "5, 5"}}, 400},
      {"an empty length", "POST", "/", {host, {"Content-Length", ""}}, 400},
  };
  // The last field is the body limit: a Content-Length of 1000 is served and 1001 gets 413.
  const Expectations expected{kHost, kOrigin, kToken, 1000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view target = c.target;
    // Without an explicit path the query string is cut off, so "/settings?x=1" becomes
    // "/settings". With no '?', find gives npos and substr keeps the whole target.
    const std::string_view path = c.path != nullptr ? c.path : target.substr(0, target.find('?'));
    const auto refusal = check_request({c.method, c.target, path, c.headers}, expected);
    // On a mismatch the refusal text is printed, which shows which check fired.
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << (refusal ? refusal->text : "");
  }
}

}  // namespace
}  // namespace lumra::devhost
