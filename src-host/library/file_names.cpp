#include "library/file_names.hpp"

#include <algorithm>
#include <array>

#include "core/ascii.hpp"

namespace lumra::library {
namespace {

constexpr std::string_view kForbidden = "/\\:*?\"<>|";

// Device names Windows reserves, with or without an extension.
constexpr std::array<std::string_view, 22> kReserved = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

bool is_reserved(std::string_view name) {
  const std::string stem = ascii_lower(name.substr(0, name.find('.')));
  return std::find(kReserved.begin(), kReserved.end(), stem) != kReserved.end();
}

void trim_dots_and_spaces(std::string& name) {
  const auto trimmed = [](char c) { return c == '.' || c == ' '; };
  while (!name.empty() && trimmed(name.back())) name.pop_back();
  std::size_t start = 0;
  while (start < name.size() && trimmed(name[start])) ++start;
  name.erase(0, start);
}

// Cuts `name` to at most `bytes` bytes without splitting a UTF-8 sequence.
void cut_to(std::string& name, std::size_t bytes) {
  if (name.size() <= bytes) return;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
}

}  // namespace

std::string safe_name(std::string_view title, std::string_view fallback) {
  std::string name;
  name.reserve(title.size());
  for (const char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    name += (byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos) ? '_' : c;
  }
  trim_dots_and_spaces(name);
  cut_to(name, kMaxNameBytes);
  trim_dots_and_spaces(name);
  if (name.empty()) name = fallback;
  if (is_reserved(name)) {
    const std::size_t dot = std::min(name.find('.'), name.size());
    name = name.substr(0, dot) + "_" + name.substr(dot);
  }
  return name;
}

std::string NameSet::claim(const std::string& base, std::string_view extension) {
  std::string name = base + std::string(extension);
  for (int n = 2; used_.contains(ascii_lower(name)); ++n) {
    name = base + " (" + std::to_string(n) + ")" + std::string(extension);
  }
  used_.insert(ascii_lower(name));
  return name;
}

}  // namespace lumra::library
