#include "database/statement_policy.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>

#include "core/ascii.hpp"
#include "database/errors.hpp"

namespace lumra::database {
namespace {

struct AllowedPragma {
  std::string_view name;
  bool takes_argument;  // a limit or table name for a read-only check
};

constexpr std::array<AllowedPragma, 5> kAllowedPragmas = {{
    {"foreign_keys", false},
    {"journal_mode", false},
    {"integrity_check", true},
    {"quick_check", true},
    {"data_version", false},
}};

std::string listed_pragmas() {
  std::string list;
  for (const AllowedPragma& pragma : kAllowedPragmas) {
    if (!list.empty()) list += ", ";
    list += pragma.name;
  }
  return list;
}

constexpr std::string_view kNoTemporaryObjects =
    "temporary tables, indexes, views and triggers are not allowed; they would outlive the call";

Error refused(std::string_view why) { return Error{statement_refused(why)}; }

// Tables only the host's own jobs write: a row in note_search_deferred makes
// new notes skip the search index until the import that wrote it indexes them.
constexpr std::string_view kHostOnlyTable = "note_search_deferred";

}  // namespace

Result<void> check_pragma(std::string_view name, std::optional<std::string_view> argument) {
  const auto allowed = std::ranges::find_if(kAllowedPragmas, [&](const AllowedPragma& p) { return ascii_equal_ignoring_case(p.name, name); });
  if (allowed == kAllowedPragmas.end()) {
    return refused("PRAGMA " + std::string(name) + " is not allowed; only reading " + listed_pragmas() + " is");
  }
  if (argument && !allowed->takes_argument) {
    return refused("PRAGMA " + std::string(name) + " may be read but not set");
  }
  return {};
}

Result<void> check_action(int action, std::optional<std::string_view> first, std::optional<std::string_view> second,
                          std::optional<std::string_view> database, StatementPhase phase) {
  switch (action) {
    case SQLITE_PRAGMA:
      return check_pragma(first.value_or(""), second);
    case SQLITE_ATTACH:
      // VACUUM attaches its private copy by an empty file name while it runs;
      // VACUUM INTO attaches its target the same way.
      if (phase == StatementPhase::Running && first && first->empty()) return {};
      if (phase == StatementPhase::Running) return refused("VACUUM INTO is not allowed; a plain VACUUM is");
      return refused("ATTACH is not allowed; a database is opened by its name with load");
    case SQLITE_DETACH:
      return refused("DETACH is not allowed");
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
      return refused(kNoTemporaryObjects);
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
      // "CREATE TABLE temp.x" asks for a plain table in the temp schema.
      if (database && ascii_equal_ignoring_case(*database, "temp")) return refused(kNoTemporaryObjects);
      return {};
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
      // VACUUM copies the table into its own private database: allowed.
      if (first && ascii_equal_ignoring_case(*first, kHostOnlyTable) && (!database || ascii_equal_ignoring_case(*database, "main"))) {
        return refused(std::string(kHostOnlyTable) + " is written by the import alone");
      }
      return {};
    default:
      return {};
  }
}

}  // namespace lumra::database
