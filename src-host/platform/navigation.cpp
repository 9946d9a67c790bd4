#include "platform/navigation.hpp"

#include <string>

#include "core/ascii.hpp"

namespace lumra::platform {

Navigation classify_navigation(std::string_view uri, std::string_view private_origin) {
  if (uri == "about:blank" || uri == "about:srcdoc") return Navigation::Allow;
  // The origin must be followed by the end, a path, a query or a fragment,
  // so that "lumra://localhost.evil/" does not pass.
  if (uri.starts_with(private_origin)) {
    const std::string_view rest = uri.substr(private_origin.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return Navigation::Allow;
    return Navigation::Refuse;
  }
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return Navigation::Refuse;
  const std::string scheme = ascii_lower(uri.substr(0, colon));
  if (scheme == "http" || scheme == "https") {
    return uri.substr(colon).starts_with("://") ? Navigation::OpenExternally : Navigation::Refuse;
  }
  if (scheme == "mailto") return Navigation::OpenExternally;
  return Navigation::Refuse;
}

}  // namespace lumra::platform
