#pragma once
// File and folder names for notes leaving the library: safe on every common
// file system (ext4, NTFS, exFAT, APFS), and distinct within one folder
// however that file system compares case and canonically equivalent forms.
// safe_name is a pure function and thread-safe.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace lumra::library {

// Longest name, in bytes, before a clash suffix and the extension are added;
// every common file system allows 255.
inline constexpr std::size_t kMaxNameBytes = 200;

// `title` as a name: the characters / \ : * ? " < > | and control
// characters become "_", bidirectional controls (which can make a name read
// as another, "txt.exe" shown as "exe.txt") go, bytes that are not UTF-8
// become U+FFFD, the name is put in Unicode's composed form (NFC), leading
// and trailing dots and spaces go, names reserved on Windows (CON, NUL,
// COM1, ...) get a "_" after them, and the name is cut to kMaxNameBytes at a
// character boundary. An empty result is `fallback`.
std::string safe_name(std::string_view title, std::string_view fallback);

// `name` as case-insensitive file systems compare it: Unicode's full case
// folding of its decomposed form (NFD), so "Ä" and "ä", "Straße" and
// "STRASSE", and a precomposed "é" and "e" with a combining acute are one
// name. The result is itself in NFD.
std::string compared_form(std::string_view name);

// The names already used in one folder, compared by compared_form.
class NameSet {
 public:
  // `base` + `extension`, or `base (2)` + `extension`, `base (3)` + ...:
  // the first not yet used, which is then used. Amortised constant time
  // however often the same base comes back.
  std::string claim(const std::string& base, std::string_view extension);

 private:
  std::unordered_set<std::string> used_;  // in compared form
  // Per base and extension (compared forms), the first suffix number not
  // yet known to be used: every one below it was, and names only get used.
  std::unordered_map<std::string, unsigned> next_suffix_;
};

}  // namespace lumra::library
