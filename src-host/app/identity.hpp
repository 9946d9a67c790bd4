#pragma once
// The application identity, fixed at build time.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace lumra::app {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // after "-", empty when none
  std::string build;        // after "+", empty when none
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (Semantic Versioning 2.0.0).
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct Identity {
  std::string name;
  SemanticVersion version;
  std::string version_text;
  std::string identifier;
  std::string description;
};

inline constexpr std::string_view kProductName = "lumra";
inline constexpr std::string_view kVersion = "1.1.0";
inline constexpr std::string_view kIdentifier = "com.app.lumra";
inline constexpr std::string_view kDescription = "A code note-taking app.";

}  // namespace lumra::app
