#pragma once
// A small asset table built at run time with the same encoder as the
// generator, for the lookup's tests and its fuzz target.

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_table.hpp"

namespace lumra::assets::testing {

class Table {
 public:
  explicit Table(std::vector<std::pair<std::string, std::string>> files) {
    std::sort(files.begin(), files.end());
    for (auto& [path, raw] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
      std::size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                            reinterpret_cast<const uint8_t*>(raw.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
      out.resize(size);
      storage_.push_back({path, out, raw.size()});
    }
    for (const auto& s : storage_) {
      entries_.push_back({s.path, reinterpret_cast<const unsigned char*>(s.compressed.data()), s.compressed.size(), s.size});
    }
  }
  std::span<const Asset> span() const { return entries_; }

 private:
  struct Stored {
    std::string path;
    std::string compressed;
    std::size_t size;
  };
  std::vector<Stored> storage_;
  std::vector<Asset> entries_;
};

}  // namespace lumra::assets::testing
