#pragma once
// The commands the host offers, found by their full name
// "plugin:{group}|{command}". Built once; thread-safe to read.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.hpp"

namespace lumra::bridge {

class CommandRegistry {
 public:
  explicit CommandRegistry(std::vector<CommandGroup> groups);

  // Whether `name` has the shape of a command's full name; the application
  // defines no commands of its own, so anything else names nothing.
  static bool is_plugin_command(std::string_view name);
  // The part after the group, which the not-found text names.
  static std::string_view short_name(std::string_view name);

  // The command called `name` (a full name), or null.
  const Command* find(std::string_view name) const;

 private:
  std::map<std::string, std::map<std::string, Command, std::less<>>, std::less<>> groups_;
};

}  // namespace lumra::bridge
