#pragma once
// What the page's SQL may ask of a connection. The connection's SQLite
// authorizer applies these checks; they are plain functions so that tests
// and fuzzers call them directly. Thread-safe (no state).
//
// Refused, because they would reach outside the per-user folder or outlive
// the call on a pooled connection:
//   - ATTACH and DETACH, and VACUUM INTO (SQLite runs it as an ATTACH of the
//     target file); a plain VACUUM stays allowed (the note store runs it);
//   - temporary tables, indexes, views, triggers and virtual tables;
//   - every PRAGMA but the reads listed at check_pragma.
// The host's own statements (migrations, settings) do not pass these checks.

#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace lumra::database {

// When SQLite asks: while the page's statement is prepared, or while it runs
// (VACUUM prepares its own statements then).
enum class StatementPhase { Preparing, Running };

// The pragmas page SQL may use, all reads without an argument unless said:
//   foreign_keys     the connection's setting (always on)
//   journal_mode     the file's journal mode (always WAL)
//   integrity_check  the file's consistency; a row limit or table may follow
//   quick_check      the same, faster
//   data_version     the full-text index asks for it inside search queries
// Any other pragma, and any of these with a value to set, is refused with
// the refusal text.
Result<void> check_pragma(std::string_view name, std::optional<std::string_view> argument);

// The decision for one action of page SQL: SQLite's authorizer action code
// with its first two arguments and the database name (each may be absent).
Result<void> check_action(int action, std::optional<std::string_view> first, std::optional<std::string_view> second,
                          std::optional<std::string_view> database, StatementPhase phase);

}  // namespace lumra::database
