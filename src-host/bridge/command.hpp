#pragma once
// What a command handler is. This header is the whole contract between the
// bridge and the services that offer commands (the database service).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace lumra::bridge {

// A serialised JSON value, written by the handler (for large results the
// handler writes the text directly; the bridge never re-parses it).
struct JsonText {
  std::string text;
};

using CommandResult = Result<JsonText>;

enum class ArgKind {
  Text,          // a required string
  OptionalText,  // a string, null or absent
  List,          // a required list of any JSON values
};

struct ArgSpec {
  std::string name;
  ArgKind kind;
};

// Runs on a worker thread with arguments already checked against `args`.
// Must not throw; must not touch anything bound to the main thread.
using Handler = std::function<CommandResult(const nlohmann::json& args)>;

struct Command {
  std::string name;  // short name, e.g. "execute"
  std::vector<ArgSpec> args;
  Handler run;
};

// A named group of commands, called as "plugin:{group}|{command}".
struct CommandGroup {
  std::string name;
  std::vector<Command> commands;
};

}  // namespace lumra::bridge
