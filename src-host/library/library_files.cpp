// The names the library's jobs give their phases and skip reasons on the
// wire: the page's catalogues key off them, so they never change.

#include "library/library_files.hpp"

namespace lumra::library {

std::string_view wire_name(Phase phase) {
  switch (phase) {
    case Phase::Scanning: return "scanning";
    case Phase::Importing: return "importing";
    case Phase::Indexing: return "indexing";
    case Phase::Exporting: return "exporting";
  }
  return "scanning";
}

std::string_view wire_name(SkipReason reason) {
  switch (reason) {
    case SkipReason::Link: return "link";
    case SkipReason::TooLarge: return "too-large";
    case SkipReason::NotText: return "not-text";
    case SkipReason::Unreadable: return "unreadable";
    case SkipReason::Hidden: return "hidden";
  }
  return "unreadable";
}

}  // namespace lumra::library
