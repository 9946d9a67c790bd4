#pragma once
// Fixtures of the database tests: a temporary folder removed afterwards,
// fresh database files and plain SQLite handles to check them from outside.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "database/connection.hpp"

namespace lumra::database::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumra-db-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A service connection on a new database file.
inline std::unique_ptr<Connection> fresh_connection(const std::filesystem::path& file) {
  if (!create_database_file(file)) return nullptr;
  auto opened = Connection::open(file);
  return opened ? std::move(opened.value()) : nullptr;
}

// A plain SQLite handle for checking a file from outside the service.
class RawDatabase {
 public:
  explicit RawDatabase(const std::filesystem::path& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  }
  ~RawDatabase() { sqlite3_close_v2(db_); }
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  sqlite3* get() const { return db_; }
  bool exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  // The first column of the first row as text ("" when there is none).
  std::string text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      if (const auto* value = sqlite3_column_text(statement, 0)) out = reinterpret_cast<const char*>(value);
    }
    sqlite3_finalize(statement);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A service connection on a fresh file, which `text` reads from outside.
class ConnectionFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(connection = fresh_connection(file)); }
  // The first column of the first row, read through a separate handle.
  std::string text(const std::string& sql) {
    RawDatabase raw(file);
    return raw.text(sql);
  }
  TempFolder folder;
  std::filesystem::path file = folder.path() / "test.db";
  std::unique_ptr<Connection> connection;
};

}  // namespace lumra::database::testing
