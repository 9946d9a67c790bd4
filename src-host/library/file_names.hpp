#pragma once
// File and folder names for notes leaving the library: safe on every common
// file system (ext4, NTFS, exFAT, APFS), and distinct within one folder
// however that file system compares case. Pure functions; thread-safe.

#include <set>
#include <string>
#include <string_view>

namespace lumra::library {

// Longest name, in bytes, before a clash suffix and the extension are added;
// every common file system allows 255.
inline constexpr std::size_t kMaxNameBytes = 200;

// `title` as a name: the characters / \ : * ? " < > | and control
// characters become "_", leading and trailing dots and spaces go, names
// reserved on Windows (CON, NUL, COM1, ...) get a "_" after them, and the
// name is cut to kMaxNameBytes at a character boundary. An empty result is
// `fallback`.
std::string safe_name(std::string_view title, std::string_view fallback);

// The names already used in one folder, compared without case.
class NameSet {
 public:
  // `base` + `extension`, or `base (2)` + `extension`, `base (3)` + ...:
  // the first not yet used, which is then used.
  std::string claim(const std::string& base, std::string_view extension);

 private:
  std::set<std::string> used_;  // folded to lower case
};

}  // namespace lumra::library
