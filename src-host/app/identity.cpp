/*
 * Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" text into a SemanticVersion. It first strips the build
 * part after the first "+", then the pre-release after the first "-" that remains, and finally
 * splits the rest at its first two dots into three numbers. Every dotted part must be non-empty
 * and made of letters, digits or hyphens.
 */
#include "app/identity.hpp"

#include <cctype>

namespace lumra::app {
namespace {

bool numeric_identifier(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  // A single "0" is accepted, but "01" is refused.
  return part.size() == 1 || part.front() != '0';
}

bool dotted_identifiers(std::string_view text, bool numbers_without_leading_zero) {
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    // When no dot is left, the substr takes the rest of the text as the last part.
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
      all_digits = all_digits && std::isdigit(static_cast<unsigned char>(c));
    }
    // Only pre-release parts refuse leading zeros, so build "001" passes while pre-release "001"
    // fails.
    if (numbers_without_leading_zero && all_digits && !numeric_identifier(part)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool parse_number(std::string_view part, std::uint64_t& out) {
  // At most 19 digits keeps the value below 10^19, under the uint64 maximum, so the loop cannot
  // overflow.
  if (!numeric_identifier(part) || part.size() > 19) return false;
  out = 0;
  for (char c : part) out = out * 10 + static_cast<std::uint64_t>(c - '0');
  return true;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto fail = [&] { return Error{"invalid semantic version: " + std::string(text)}; };
  SemanticVersion version;
  std::string_view core = text;
  // The "+" is cut first so that a hyphen inside the build, as in "1.0.0-rc.1+build-5", is not
  // taken as the start of the pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!dotted_identifiers(version.build, false)) return fail();
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!dotted_identifiers(version.pre_release, true)) return fail();
  }
  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) return fail();
  if (!parse_number(core.substr(0, first), version.major) ||
      !parse_number(core.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(core.substr(second + 1), version.patch)) {
    return fail();
  }
  return version;
}

}  // namespace lumra::app
