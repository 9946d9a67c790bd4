#pragma once
// The error texts the database service answers with. Each is the whole
// rejection value the page receives.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumra::database {

inline constexpr std::string_view kBookkeepingTable = "_lumra_migrations";

inline constexpr std::string_view kPoolTimedOut = "pool timed out while waiting for an open connection";
inline constexpr std::string_view kPoolClosed = "attempted to acquire a connection on a closed pool";

inline constexpr std::string_view kNoConfigFolder = "No App config path was found!";
inline constexpr std::string_view kCannotCreateConfigFolder = "Couldn't create app config dir";
inline constexpr std::string_view kPathNotUnicode = "Problem creating fully qualified path to Database file!";

std::string invalid_url(std::string_view url);
// A name that is not a plain file name of the per-user folder; `reason` says which rule it breaks.
std::string invalid_database_name(std::string_view url, std::string_view reason);
// Limits (see limits.hpp).
std::string statement_timed_out(std::chrono::milliseconds budget);
std::string result_too_large(std::size_t max_bytes);
std::string too_many_databases(std::size_t max_loaded);
// A statement the connection's authorizer refused, with why.
std::string statement_refused(std::string_view why);
std::string not_loaded(std::string_view db);
std::string unsupported_datatype(std::string_view type);
std::string database_error(int extended_code, std::string_view message);
// Placeholder refusals.
std::string invalid_data(std::string_view detail);
std::string unsupported_parameter_format(std::string_view name);
std::string non_integer_parameter(std::string_view name);
// Migration failures.
std::string migration_failed(std::int64_t version, std::string_view error);
std::string migration_modified(std::int64_t version);
std::string migration_missing(std::int64_t version);
std::string migration_partial(std::int64_t version);

}  // namespace lumra::database
