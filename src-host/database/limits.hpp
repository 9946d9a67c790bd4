#pragma once
// The bounds on the work one caller can ask of the database service. Each
// is answered with its own error text (errors.hpp) when reached.

#include <chrono>
#include <cstddef>

namespace lumra::database {

struct Limits {
  // One statement of the page's SQL may run this long before it is
  // interrupted. The app's slowest statements are a search over 10,000
  // notes (well under a second) and the VACUUM of a large library (a few
  // seconds); waiting for another writer's lock (the 5 s busy timeout) is
  // not counted. The host's own statements (migrations) have no budget.
  std::chrono::milliseconds statement_time = std::chrono::seconds(10);
  // Largest JSON text a select may answer. The app's largest read is one
  // note with its title and draft (each up to 10 MB, JSON escaping may
  // double them); a list of 10,000 notes' titles is a few megabytes.
  std::size_t result_bytes = 128 * 1024 * 1024;
  // Databases loaded (open pools) at once. The app uses two; each pool may
  // hold up to ten connections of three file handles each.
  std::size_t loaded_databases = 16;
};

}  // namespace lumra::database
