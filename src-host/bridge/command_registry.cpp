/*
 * Indexes commands by group name and then by command name, and resolves a full name by stripping
 * "plugin:" and splitting at the first bar.
 */
#include "bridge/command_registry.hpp"

namespace lumra::bridge {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// "group|command" split at the bar; the command is empty without one.
std::pair<std::string_view, std::string_view> split(std::string_view name) {
  // Takes the prefix as present; for example, "plugin:sql|load" leaves "sql|load", which splits
  // into "sql" and "load".
  const std::string_view rest = name.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return {rest, {}};
  return {rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace

CommandRegistry::CommandRegistry(std::vector<CommandGroup> groups) {
  for (CommandGroup& group : groups) {
    auto& commands = groups_[group.name];
    for (Command& command : group.commands) {
      // The name is copied before the move because the move empties command.name. A repeated group
      // name merges into the same inner map, and a repeated command name replaces the earlier
      // command.
      std::string name = command.name;
      commands.insert_or_assign(std::move(name), std::move(command));
    }
  }
}

bool CommandRegistry::is_plugin_command(std::string_view name) { return name.starts_with(kPluginPrefix); }

std::string_view CommandRegistry::short_name(std::string_view name) { return split(name).second; }

const Command* CommandRegistry::find(std::string_view name) const {
  if (!is_plugin_command(name)) return nullptr;
  const auto [group, command] = split(name);
  const auto g = groups_.find(group);
  if (g == groups_.end()) return nullptr;
  const auto c = g->second.find(command);
  return c == g->second.end() ? nullptr : &c->second;
}

}  // namespace lumra::bridge
