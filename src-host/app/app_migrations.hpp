#pragma once
// The application's schema: the migrations of its note database.

#include <vector>

#include "database/migration.hpp"

namespace lumra::app {

// The migrations of the note database ("sqlite:app.db", the configuration's
// migrated URL), oldest first.
std::vector<database::Migration> app_migrations();

}  // namespace lumra::app
