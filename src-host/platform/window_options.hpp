#pragma once
// What the one application window is: built once by the configuration and
// handed as it is to the window backend.

#include <string>

namespace lumra::platform {

struct WindowOptions {
  std::string label;       // the name the bridge's permission set grants to
  std::string title;
  int width = 0;           // logical pixels
  int height = 0;
  bool resizable = true;
  std::string start_path;  // path on the private origin
  std::string identifier;  // names the web view's profile folders
};

}  // namespace lumra::platform
