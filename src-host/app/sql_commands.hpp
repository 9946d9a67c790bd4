#pragma once
// The "sql" command group: the database service's four commands as the
// bridge offers them to the page.

#include <memory>

#include "bridge/command.hpp"
#include "database/service.hpp"

namespace lumra::app {

// load {db}, execute {db, query, values}, select {db, query, values} and
// close {db?}. The handlers share `service`, so they stay valid on their
// own, whenever a worker runs them. Thread-safe, as the service is.
bridge::CommandGroup sql_commands(std::shared_ptr<database::Service> service);

}  // namespace lumra::app
