#include "database/rows.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "database/connection.hpp"
#include "database/errors.hpp"
#include "core/utf8.hpp"

namespace lumra::database {
namespace {

// A column name as a JSON key; names are UTF-8 unless a file says otherwise.
std::string key_text(const char* name) { return name == nullptr ? std::string() : to_utf8_lossy(name); }

struct Key {
  std::string name;
  int column;  // the last column of that name
};

// The object layout of a statement's rows: unique names in order of first
// appearance, each taking the value of its last column.
std::vector<Key> layout_of(sqlite3_stmt* statement) {
  std::vector<Key> keys;
  const int count = sqlite3_column_count(statement);
  keys.reserve(static_cast<std::size_t>(count));
  for (int column = 0; column < count; ++column) {
    std::string name = key_text(sqlite3_column_name(statement, column));
    bool repeated = false;
    for (Key& key : keys) {
      if (key.name == name) {
        key.column = column;
        repeated = true;
        break;
      }
    }
    if (!repeated) keys.push_back({std::move(name), column});
  }
  return keys;
}

}  // namespace

struct RowsWriter::Impl {
  explicit Impl(std::size_t max) : max_bytes(max) {}
  std::size_t max_bytes;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer{buffer};

  // Whether `more` bytes still fit after what is written; checked before a
  // value is fetched, so that an oversized one is never built.
  bool fits(std::size_t more) const {
    const std::size_t written = buffer.GetSize();
    return written <= max_bytes && more <= max_bytes - written;
  }

  Result<void> write_value(sqlite3_stmt* statement, int column) {
    switch (const int type = sqlite3_column_type(statement, column)) {
      case SQLITE_NULL:
        writer.Null();
        return {};
      case SQLITE_INTEGER:
        writer.Int64(sqlite3_column_int64(statement, column));
        return {};
      case SQLITE_FLOAT: {
        const double number = sqlite3_column_double(statement, column);
        std::isfinite(number) ? writer.Double(number) : writer.Null();
        return {};
      }
      case SQLITE_TEXT: {
        // Each byte takes at least one byte of JSON.
        if (!fits(static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))) {
          return Error{result_too_large(max_bytes)};
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        if (text != nullptr && is_valid_utf8(std::string_view(text, static_cast<std::size_t>(size)))) {
          writer.String(text, static_cast<rapidjson::SizeType>(size));
        } else {
          writer.Null();
        }
        return {};
      }
      case SQLITE_BLOB: {
        // Each byte takes at least two bytes of JSON ("0,").
        if (!fits(2 * static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))) {
          return Error{result_too_large(max_bytes)};
        }
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        writer.StartArray();
        for (int i = 0; i < size; ++i) writer.Uint(bytes[i]);
        writer.EndArray();
        return {};
      }
      default:
        return Error{unsupported_datatype(std::to_string(type))};
    }
  }
};

RowsWriter::RowsWriter(std::size_t max_bytes) : impl_(std::make_unique<Impl>(max_bytes)) {
  impl_->writer.StartArray();
}

RowsWriter::~RowsWriter() = default;

Result<void> RowsWriter::append_rows(sqlite3_stmt* statement) {
  std::vector<Key> keys;
  bool first = true;
  int stepped;
  while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
    if (first) {
      keys = layout_of(statement);
      first = false;
    }
    impl_->writer.StartObject();
    for (const Key& key : keys) {
      impl_->writer.Key(key.name.data(), static_cast<rapidjson::SizeType>(key.name.size()));
      if (auto written = impl_->write_value(statement, key.column); !written) return written;
    }
    impl_->writer.EndObject();
    if (!impl_->fits(0)) return Error{result_too_large(impl_->max_bytes)};
  }
  if (stepped != SQLITE_DONE) return Error{last_error(sqlite3_db_handle(statement))};
  return {};
}

std::string RowsWriter::finish() {
  impl_->writer.EndArray();
  return std::string(impl_->buffer.GetString(), impl_->buffer.GetSize());
}

}  // namespace lumra::database
