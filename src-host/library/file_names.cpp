#include "library/file_names.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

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

// The marks and embeddings, overrides and isolates that reorder how text is
// shown, and the Arabic letter mark.
bool is_bidi_control(UChar32 c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
         c == 0x061C;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

// `title` with forbidden and control characters as "_", bidirectional
// controls dropped and malformed UTF-8 as U+FFFD; ASCII is passed through.
icu::UnicodeString sanitised(std::string_view title) {
  icu::UnicodeString text;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
  const auto size = static_cast<std::int32_t>(std::min<std::size_t>(title.size(), INT32_MAX));
  for (std::int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    if (c < 0) c = 0xFFFD;
    if (c < 0x20 || c == 0x7F || (c < 0x80 && kForbidden.find(static_cast<char>(c)) != std::string_view::npos)) {
      c = '_';
    }
    if (!is_bidi_control(c)) text.append(c);
  }
  return text;
}

}  // namespace

std::string safe_name(std::string_view title, std::string_view fallback) {
  icu::UnicodeString text = sanitised(title);
  // One name, one form: macOS hands over decomposed names, other systems
  // composed ones. Normalised after the controls went, so that a mark they
  // separated from its letter joins it.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_SUCCESS(status)) text = std::move(composed);
  }
  std::string name;
  text.toUTF8String(name);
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

std::string compared_form(std::string_view name) {
  // For ASCII, NFD changes nothing and full case folding is A-Z to a-z.
  if (is_ascii(name)) return ascii_lower(name);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return ascii_lower(name);
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  // Folding can undo the decomposition's order (U+0345 folds to a base
  // letter), so it is decomposed again afterwards.
  icu::UnicodeString folded = nfd->normalize(text, status).foldCase(U_FOLD_CASE_DEFAULT);
  folded = nfd->normalize(folded, status);
  if (U_FAILURE(status)) return ascii_lower(name);
  std::string form;
  folded.toUTF8String(form);
  return form;
}

std::string NameSet::claim(const std::string& base, std::string_view extension) {
  const std::string plain = base + std::string(extension);
  if (used_.insert(compared_form(plain)).second) return plain;
  // " (n)" starts and ends with characters that neither combine nor
  // reorder, so the compared form of `base (n)ext` is that of `base`, the
  // suffix and that of `ext` put together.
  const std::string folded_base = compared_form(base);
  const std::string folded_extension = compared_form(extension);
  unsigned& next =
      next_suffix_.try_emplace(std::to_string(folded_base.size()) + ":" + folded_base + folded_extension, 2)
          .first->second;
  for (;; ++next) {
    const std::string suffix = " (" + std::to_string(next) + ")";
    if (used_.insert(folded_base + suffix + folded_extension).second) {
      ++next;
      return base + suffix + std::string(extension);
    }
  }
}

}  // namespace lumra::library
