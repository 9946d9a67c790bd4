// The sync folder's names classifier as a program, so that the engines'
// end-to-end tests can ask it about the names real engines make:
//   lumra-sync-names PATH...        prints a JSON array of {path, kind, original};
//                                    a path ending in "/" is a folder.
//   lumra-sync-names --temporary    prints the name our writes use before their rename.

#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sync/sync_names.hpp"

namespace {

std::string_view kind_name(lumra::sync::PathKind kind) {
  switch (kind) {
    case lumra::sync::PathKind::note:
      return "note";
    case lumra::sync::PathKind::directory:
      return "directory";
    case lumra::sync::PathKind::conflict_copy:
      return "conflict_copy";
    case lumra::sync::PathKind::ignored:
      return "ignored";
    case lumra::sync::PathKind::other:
      return "other";
  }
  return "other";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--temporary") {
    std::cout << lumra::sync::own_temporary_name("0123456789abcdef") << '\n';
    return 0;
  }
  nlohmann::json answers = nlohmann::json::array();
  for (int i = 1; i < argc; ++i) {
    std::string_view path = argv[i];
    const bool folder = path.ends_with('/');
    if (folder) path.remove_suffix(1);
    const auto found = lumra::sync::classify_path(path, folder);
    answers.push_back({{"path", argv[i]}, {"kind", kind_name(found.kind)}, {"original", found.original}});
  }
  std::cout << answers.dump() << '\n';
  return 0;
}
