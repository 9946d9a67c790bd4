#include "assets/security_policy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace lumra::assets {
namespace {

// The policy as directive -> sources.
std::map<std::string, std::string> directives(const std::string& policy) {
  std::map<std::string, std::string> parsed;
  std::stringstream parts(policy);
  std::string part;
  while (std::getline(parts, part, ';')) {
    std::stringstream words(part);
    std::string name;
    words >> name;
    std::string sources;
    std::getline(words, sources);
    parsed[name] = sources.empty() ? "" : sources.substr(1);
  }
  return parsed;
}

// Every directive that governs a fetch keeps it to the document's own
// origin: no note can reach another host however it names an address.
TEST(SecurityPolicy, FetchesNothingFromAnotherOrigin) {
  for (const std::string nonce : {"", "abc123"}) {
    const auto policy = directives(content_security_policy(nonce));
    const std::map<std::string, std::string> expected = {
        {"default-src", "'self'"},
        {"script-src", nonce.empty() ? "'self'" : "'self' 'nonce-abc123'"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"img-src", "'self' data: blob:"},
        {"font-src", "'self' data:"},
        {"media-src", "'self'"},
        {"connect-src", "'self'"},
        {"manifest-src", "'self'"},
        {"worker-src", "'self'"},
        {"object-src", "'none'"},
        {"frame-src", "'none'"},
        {"child-src", "'none'"},
        {"base-uri", "'none'"},
        {"form-action", "'none'"},
        {"frame-ancestors", "'none'"},
    };
    EXPECT_EQ(policy, expected) << content_security_policy(nonce);
  }
}

}  // namespace
}  // namespace lumra::assets
