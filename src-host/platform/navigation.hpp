#pragma once
// Where the main view may go: it never leaves the private origin.

#include <string_view>

namespace lumra::platform {

enum class Navigation {
  Allow,           // the private origin, about:blank, about:srcdoc
  OpenExternally,  // http, https, mailto: the user's default handler
  Refuse,          // anything else
};

// `private_origin` is "scheme://host", without a trailing slash.
Navigation classify_navigation(std::string_view uri, std::string_view private_origin);

}  // namespace lumra::platform
