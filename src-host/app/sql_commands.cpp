/*
 * Builds the "sql" command group. Each of its four handlers captures the shared service, reads its
 * arguments by name and turns the service's Result<string> into a command result: the string as
 * JSON text on success, or the error otherwise.
 */
#include "app/sql_commands.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace lumra::app {
namespace {

using nlohmann::json;

// The service's string is passed on as already serialized JSON text and is not re-encoded.
bridge::CommandResult as_command_result(Result<std::string> result) {
  if (!result) return Error{std::move(result.error())};
  return bridge::JsonText{std::move(result.value())};
}

// The arguments were read against the command's list before it runs.
std::string_view text(const json& args, const char* key) { return args.at(key).get_ref<const std::string&>(); }

}  // namespace

bridge::CommandGroup sql_commands(std::shared_ptr<database::Service> service) {
  using bridge::ArgKind;
  const bridge::ArgSpec db{"db", ArgKind::Text};
  const bridge::ArgSpec query{"query", ArgKind::Text};
  // The values list is passed to execute and select unchanged, as JSON.
  const bridge::ArgSpec values{"values", ArgKind::List};
  return {"sql",
          {
              {"load", {db}, [service](const json& args) { return as_command_result(service->load(text(args, "db"))); }},
              {"execute", {db, query, values},
               [service](const json& args) {
                 return as_command_result(service->execute(text(args, "db"), text(args, "query"), args.at("values")));
               }},
              {"select", {db, query, values},
               [service](const json& args) {
                 return as_command_result(service->select(text(args, "db"), text(args, "query"), args.at("values")));
               }},
              {"close", {{"db", ArgKind::OptionalText}},
               [service](const json& args) {
                 // A missing or null db passes nullopt to the service; a string passes that name.
                 const auto found = args.find("db");
                 if (found == args.end() || found->is_null()) return as_command_result(service->close(std::nullopt));
                 // The string_view points into args, which stays alive for the duration of the
                 // call.
                 return as_command_result(service->close(std::string_view(found->get_ref<const std::string&>())));
               }},
          }};
}

}  // namespace lumra::app
