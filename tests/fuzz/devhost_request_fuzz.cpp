// The devhost's checks of a request head. The input is a request line and
// header lines as they would arrive ("GET /x HTTP/1.1", "Name: value", ...).
// A head the checks let through has one Host, ours, a path target, and, for
// a bridge call, our Origin and token.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "devhost/request_checks.hpp"

namespace {

using namespace lumra::devhost;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool is_named(const Header& header, std::string_view lower_name) {
  if (header.name.size() != lower_name.size()) return false;
  for (std::size_t i = 0; i < lower_name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header.name[i])) != lower_name[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  auto next_line = [&rest] {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return trim(line);
  };
  const std::string_view request_line = next_line();
  const auto space = request_line.find(' ');
  const std::string_view method = request_line.substr(0, space);
  std::string_view target = space == std::string_view::npos ? std::string_view{} : request_line.substr(space + 1);
  target = target.substr(0, target.find(' '));

  std::vector<Header> headers;
  while (!rest.empty()) {
    const std::string_view line = next_line();
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.push_back({trim(line.substr(0, colon)), trim(line.substr(colon + 1))});
  }

  const Expectations expected{"127.0.0.1:4000", "http://127.0.0.1:4000", "t0ken", 1 << 20};
  const std::string_view path = target.substr(0, target.find_first_of("?#"));
  const auto refusal = check_request({method, target, path, headers}, expected);
  if (refusal) {
    if (refusal->text.empty() || refusal->status < 400 || refusal->status > 499) std::abort();
    return 0;
  }
  // Let through: the invariants the checks promise.
  if (target.empty() || target.front() != '/') std::abort();
  std::size_t hosts = 0;
  std::size_t proofs = 0;
  for (const Header& header : headers) {
    if (is_named(header, "host")) {
      ++hosts;
      if (header.value != expected.host) std::abort();
    }
    if (is_named(header, "origin") && header.value == expected.origin) ++proofs;
    if (is_named(header, "x-lumra-token") && header.value == expected.token) ++proofs;
  }
  if (hosts != 1) std::abort();
  if (path == kInvokePath && proofs < 2) std::abort();
  return 0;
}
