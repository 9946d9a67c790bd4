// The page's database names and pragmas. The first byte picks the check:
// even, the rest is a connection URL; odd, a pragma name and, after a NUL,
// its argument. Whatever a check lets through must keep to its rule: a
// plain file name of the per-user folder, or one of the listed reads.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "database/database_name.hpp"
#include "database/statement_policy.hpp"

namespace {

using namespace lumra::database;

void check_name(std::string_view url) {
  const auto name = file_name_of(url);
  if (!name) return;
  const std::string_view file = name.value();
  const bool plain = !file.empty() && file.size() <= kMaxDatabaseNameLength && file.front() != '.' &&
                     file.find("..") == std::string_view::npos &&
                     std::all_of(file.begin(), file.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
                     });
  if (!plain) std::abort();
}

void check_pragma_read(std::string_view input) {
  const auto nul = input.find('\0');
  const std::string_view name = input.substr(0, nul);
  const std::optional<std::string_view> argument =
      nul == std::string_view::npos ? std::nullopt : std::optional<std::string_view>(input.substr(nul + 1));
  if (!check_pragma(name, argument)) return;
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 5> kReads = {"foreign_keys", "journal_mode", "integrity_check",
                                                             "quick_check", "data_version"};
  if (std::find(kReads.begin(), kReads.end(), folded) == kReads.end()) std::abort();
  // The settings among them are only read, never set.
  if ((folded == "foreign_keys" || folded == "journal_mode" || folded == "data_version") && argument) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    check_name(rest);
  } else {
    check_pragma_read(rest);
  }
  return 0;
}
