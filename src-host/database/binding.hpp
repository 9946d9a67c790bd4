#pragma once
// Binding the page's JSON values to a statement's placeholders.

#include <sqlite3.h>

#include <cstddef>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace lumra::database {

// Binds `values` to the placeholders of `statement`. "$N" and "?N" take the
// N-th value; each bare "?" takes the value at `next_bare` (0-based), which
// moves on and carries over to the next statement of the same text. Once a
// placeholder asks beyond the end of `values`, it and every later one stay
// unbound (NULL). Named placeholders other than "$N", and "$0", are refused.
Result<void> bind_values(sqlite3_stmt* statement, const nlohmann::json& values, std::size_t& next_bare);

}  // namespace lumra::database
