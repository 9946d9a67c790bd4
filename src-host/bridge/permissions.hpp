#pragma once
// Which window, from which origin, may call which command.

#include <set>
#include <string>
#include <string_view>

namespace lumra::bridge {

// Who is calling: the window's label and whether the calling document comes
// from the private origin.
struct Caller {
  std::string window_label;
  bool private_origin = false;
};

struct PermissionSet {
  std::string window_label;        // the one window the grant is for
  std::set<std::string, std::less<>> commands;  // full names, "plugin:sql|load"

  bool admits(const Caller& caller, std::string_view command) const {
    return caller.private_origin && caller.window_label == window_label && commands.contains(command);
  }
};

}  // namespace lumra::bridge
