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
  OptionalCount, // a whole number from 0 up, null or absent
  Count,         // a required whole number from 0 up
};

struct ArgSpec {
  std::string name;
  ArgKind kind;
};

// Runs on a worker thread with arguments already checked against `args`.
// Must not throw; must not touch anything bound to the main thread.
using Handler = std::function<CommandResult(const nlohmann::json& args)>;

// Answers a call that a Starter took; called exactly once, from any thread.
using Answer = std::function<void(CommandResult)>;
// For calls answered later than they return (a long poll, a long job): starts
// on a worker thread like a Handler but returns at once, keeping `answer`
// to call when the result is there, so that no worker waits meanwhile.
using Starter = std::function<void(const nlohmann::json& args, Answer answer)>;

struct Command {
  std::string name;  // short name, e.g. "execute"
  std::vector<ArgSpec> args;
  Handler run;
  Starter start = nullptr;  // used instead of `run` when set
};

// A named group of commands, called as "plugin:{group}|{command}".
struct CommandGroup {
  std::string name;
  std::vector<Command> commands;
};

}  // namespace lumra::bridge
