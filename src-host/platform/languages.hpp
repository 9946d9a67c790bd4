#pragma once
// The user's languages as the web view should report them.

#include <string>
#include <vector>

namespace lumra::platform {

// Turns POSIX locale names, most preferred first ("de_AT.UTF-8", "de_AT",
// "de", "C"), into language tags ("de-AT", "de"). The C and POSIX locales
// name no language; when nothing else is left the answer is "en-US", so the
// page never sees the locale name "C" as a language.
std::vector<std::string> language_tags(const std::vector<std::string>& locale_names);

}  // namespace lumra::platform
