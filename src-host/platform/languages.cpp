/*
 * Turns the system's locale names into language tags for the web view, with no duplicates.
 */
#include "platform/languages.hpp"

#include <algorithm>

namespace lumra::platform {

std::vector<std::string> language_tags(const std::vector<std::string>& locale_names) {
  std::vector<std::string> tags;
  for (std::string name : locale_names) {
    // "de_AT.UTF-8" loses its codeset to give "de_AT", then "de-AT"; a later "de_AT" gives the
    // same tag, which is kept once, at its first place.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    std::replace(name.begin(), name.end(), '_', '-');
    if (std::find(tags.begin(), tags.end(), name) == tags.end()) tags.push_back(name);
  }
  if (tags.empty()) tags.push_back("en-US");
  return tags;
}

}  // namespace lumra::platform
