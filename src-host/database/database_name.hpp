#pragma once
// The database name check: which "sqlite:" URLs name a file of the per-user
// folder. A plain function of its text, so that tests and fuzzers call it
// without a service. Thread-safe (no state).

#include <cstddef>
#include <string_view>

#include "core/result.hpp"

namespace lumra::database {

// Longest file name accepted; most file systems allow 255 bytes.
inline constexpr std::size_t kMaxDatabaseNameLength = 255;

// The file name `url` names: "sqlite:" followed by a plain file name of
// ASCII letters, digits, '.', '_' and '-' that does not start with '.',
// holds no "..", and is not one of SQLite's companion files (-wal, -shm,
// -journal). Separators, URI forms ("file:", ":memory:", '?', '%') and
// absolute paths are refused. The invalid-URL error when the scheme is not
// "sqlite", the invalid-name error (saying which rule) otherwise.
Result<std::string_view> file_name_of(std::string_view url);

}  // namespace lumra::database
