// The asset lookup on request paths as a browser may send them: percent
// decoding, the fallbacks and the content type; then decompression of
// arbitrary bytes. Every path is answered by an entry of the table, the
// decoded name is UTF-8, and a decompression gives the stated size or an
// error.

#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_lookup.hpp"
#include "core/utf8.hpp"

namespace {

using lumra::assets::Asset;

struct Table {
  Table() {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/assets/app.js", "console.log(1)"},
        {"/caf\xC3\xA9 menu.txt", "menu"},
        {"/docs/index.html", "<p>docs</p>"},
        {"/index.html", "<!doctype html><title>Lumra</title>"},
        {"/logo.svg", "<svg/>"},
        {"/settings.html", "<p>settings</p>"},
    };
    for (const auto& [path, raw] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
      std::size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                            reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                            reinterpret_cast<std::uint8_t*>(out.data()));
      out.resize(size);
      stored.push_back({path, out, raw.size()});
    }
    for (const auto& s : stored) {
      entries.push_back({s.path, reinterpret_cast<const unsigned char*>(s.compressed.data()), s.compressed.size(), s.size});
    }
  }
  struct Stored {
    std::string path;
    std::string compressed;
    std::size_t size;
  };
  std::vector<Stored> stored;
  std::vector<Asset> entries;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Table table;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (!lumra::is_valid_utf8(lumra::assets::percent_decode_lossy(input))) std::abort();
  auto served = lumra::assets::serve(table.entries, input);
  if (!served) std::abort();  // the skeleton answers whatever else is missing
  if (lumra::assets::find_asset(table.entries, input)->path != served->asset_path) std::abort();
  (void)lumra::assets::content_type_for(input, input);

  // The input as a compressed stream claiming a size taken from its first byte.
  const std::size_t claimed = size == 0 ? 0 : std::size_t{data[0]} * 97;
  const Asset asset{"/fuzzed", data, size, claimed};
  if (auto body = lumra::assets::decompress(asset); body && body->size() != claimed) std::abort();
  return 0;
}
