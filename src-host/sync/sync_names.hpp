#pragma once
// What a path in the sync folder is: a note, a folder of notes, a conflict
// copy that a sync engine made of a note, a temporary or bookkeeping file of
// an engine or editor (never read, never counted as a deletion), or
// something else that is left alone. Names come from outside and are
// untrusted; nothing here touches the file system. Functions only;
// thread-safe.

#include <string>
#include <string_view>

namespace lumra::sync {

enum class PathKind {
  note,           // a note file (the import's extensions)
  directory,      // a folder of notes
  conflict_copy,  // an engine's copy of a note it could not merge; `original` names the note
  ignored,        // an engine's or editor's temporary or bookkeeping file, or one below such a folder
  other,          // anything else: other extensions, hidden files and folders
};

struct PathClass {
  PathKind kind = PathKind::other;
  std::string original;  // conflict_copy only: the note's path, in the same folder
};

// `relative` is a path below the sync root with "/" between its parts.
PathClass classify_path(std::string_view relative, bool is_directory);

// The name our own writes use before their rename into place. It starts
// "~syncthing~" and ends ".tmp", which Syncthing never syncs (on every
// system), and Dropbox and Nextcloud ignore as a temporary ("~*.tmp"); it
// has no part of the note's name, so it fits whatever that name's length.
// `random_part` is a few random hex digits.
std::string own_temporary_name(std::string_view random_part);
bool is_own_temporary_name(std::string_view name);

}  // namespace lumra::sync
