// The asset lookup on request paths as a browser may send them: percent
// decoding, the fallbacks and the content type; then decompression of
// arbitrary bytes. Every path is answered by an entry of the table, the
// decoded name is UTF-8, and a decompression gives the stated size or an
// error.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assets/asset_lookup.hpp"
#include "assets/table_fixture.hpp"
#include "core/utf8.hpp"

namespace {

using lumra::assets::Asset;

const lumra::assets::testing::Table& table() {
  static const lumra::assets::testing::Table files({
      {"/assets/app.js", "console.log(1)"},
      {"/caf\xC3\xA9 menu.txt", "menu"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/index.html", "<!doctype html><title>Lumra</title>"},
      {"/logo.svg", "<svg/>"},
      {"/settings.html", "<p>settings</p>"},
  });
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto entries = table().span();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (!lumra::is_valid_utf8(lumra::assets::percent_decode_lossy(input))) std::abort();
  auto served = lumra::assets::serve(entries, input);
  if (!served) std::abort();  // the skeleton answers whatever else is missing
  if (lumra::assets::find_asset(entries, input)->path != served->asset_path) std::abort();
  (void)lumra::assets::content_type_for(input, input);

  // The input as a compressed stream claiming a size taken from its first byte.
  const std::size_t claimed = size == 0 ? 0 : std::size_t{data[0]} * 97;
  const Asset asset{"/fuzzed", data, size, claimed};
  if (auto body = lumra::assets::decompress(asset); body && body->size() != claimed) std::abort();
  return 0;
}
