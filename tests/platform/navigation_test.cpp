/*
 * Checks classify_navigation against the private origin: which URIs may load, which go to an
 * outside handler and which are refused.
 */
#include "platform/navigation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumra::platform {
namespace {

TEST(Navigation, StaysOnThePrivateOrigin) {
  // Only the exact origin host with no port is allowed, with any path, query or fragment after it.
  // about: allows just blank and srcdoc. http, https (scheme in any case) and mailto open
  // externally. "http:" without "//" is refused, as are script, file, data and empty URIs.
  const std::vector<std::pair<std::string, Navigation>> cases = {
      {"lumra://localhost", Navigation::Allow},
      {"lumra://localhost/", Navigation::Allow},
      {"lumra://localhost/settings", Navigation::Allow},
      {"lumra://localhost/?q=1", Navigation::Allow},
      {"lumra://localhost#top", Navigation::Allow},
      {"about:blank", Navigation::Allow},
      {"about:srcdoc", Navigation::Allow},
      {"lumra://localhost.example.com/", Navigation::Refuse},
      {"lumra://localhost:80/", Navigation::Refuse},
      {"lumra://other/", Navigation::Refuse},
      {"https://example.com/", Navigation::OpenExternally},
      {"HTTP://example.com/", Navigation::OpenExternally},
      {"mailto:someone@example.com", Navigation::OpenExternally},
      {"http:example.com", Navigation::Refuse},
      {"javascript:alert(1)", Navigation::Refuse},
      {"file:///etc/passwd", Navigation::Refuse},
      {"data:text/html,<script>1</script>", Navigation::Refuse},
      {"about:config", Navigation::Refuse},
      {"", Navigation::Refuse},
  };
  for (const auto& [uri, verdict] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(classify_navigation(uri, "lumra://localhost"), verdict);
  }
}

}  // namespace
}  // namespace lumra::platform
