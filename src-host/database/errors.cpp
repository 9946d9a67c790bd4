/*
 * Builds the error texts the database service answers with. Each function puts a fixed prefix
 * before its arguments and returns a new string. The two placeholder refusals go through
 * invalid_data, so they share its prefix.
 */
#include "database/errors.hpp"

namespace lumra::database {

std::string invalid_url(std::string_view url) { return "invalid connection url: " + std::string(url); }

std::string invalid_database_name(std::string_view url, std::string_view reason) {
  return "invalid database name: " + std::string(url) + ": " + std::string(reason) +
         "; a database name is a plain file name in the per-user folder";
}

// budget.count() is printed in milliseconds whatever unit the limit was written in: a 10 s budget
// reads "longer than the 10000 ms one statement may take".
std::string statement_timed_out(std::chrono::milliseconds budget) {
  return "statement interrupted: it ran longer than the " + std::to_string(budget.count()) +
         " ms one statement may take";
}

std::string result_too_large(std::size_t max_bytes) {
  return "result refused: it is larger than the " + std::to_string(max_bytes) +
         " bytes one answer may hold; select fewer rows or columns";
}

std::string too_many_databases(std::size_t max_loaded) {
  return "database refused: " + std::to_string(max_loaded) + " databases are already loaded; close one first";
}

std::string statement_refused(std::string_view why) { return "statement refused: " + std::string(why); }

std::string not_loaded(std::string_view db) { return "database " + std::string(db) + " not loaded"; }

std::string unsupported_datatype(std::string_view type) { return "unsupported datatype: " + std::string(type); }

// The extended code is printed in decimal, inside "(code: …)", ahead of the engine's message text.
std::string database_error(int extended_code, std::string_view message) {
  return "error returned from database: (code: " + std::to_string(extended_code) + ") " + std::string(message);
}

std::string invalid_data(std::string_view detail) {
  return "encountered unexpected or invalid data: " + std::string(detail);
}

// Wrapped by invalid_data, so the full text reads "encountered unexpected or invalid data:
// unsupported SQL parameter format: " followed by the name.
std::string unsupported_parameter_format(std::string_view name) {
  return invalid_data("unsupported SQL parameter format: " + std::string(name));
}

std::string non_integer_parameter(std::string_view name) {
  return invalid_data("parameters with non-integer names are not currently supported: " + std::string(name));
}

std::string migration_failed(std::int64_t version, std::string_view error) {
  return "while executing migration " + std::to_string(version) + ": " + std::string(error);
}

std::string migration_modified(std::int64_t version) {
  return "migration " + std::to_string(version) + " was previously applied but has been modified";
}

std::string migration_missing(std::int64_t version) {
  return "migration " + std::to_string(version) + " was previously applied but is missing in the resolved migrations";
}

// Names the bookkeeping table so the reader knows where the offending row lives; apply_migrations
// refuses every run while a row with success = false exists there.
std::string migration_partial(std::int64_t version) {
  return "migration " + std::to_string(version) + " is partially applied; fix and remove row from `" +
         std::string(kBookkeepingTable) + "` table";
}

}  // namespace lumra::database
