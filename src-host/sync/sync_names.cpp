/*
 * Sorts a path relative to the sync folder into a note, a folder of notes, a conflict copy of a
 * note, an ignored engine or editor file, or something else. It reads the path's parts from the
 * left. Every part before the last, and the last part of a directory, is checked against the
 * bookkeeping folders and hidden names. A file's last part is checked against known temporary
 * names and then against the Syncthing, Dropbox and Nextcloud conflict-copy patterns, whose
 * stripped name must itself be a note name. The file also builds and recognises the names of the
 * program's own temporary files, and it only works on strings.
 */
#include "sync/sync_names.hpp"

#include <array>
#include <cstddef>
#include <optional>

#include "core/ascii.hpp"
#include "library/library_files.hpp"

namespace lumra::sync {
namespace {

// With kTemporarySuffix this prefix also matches the Syncthing rule in is_ignored_file, so
// classify_path reports the program's own temporary files as ignored.
constexpr std::string_view kOwnTemporaryPrefix = "~syncthing~lumra-";
constexpr std::string_view kTemporarySuffix = ".tmp";

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// An empty text counts as all digits. The callers only pass fixed-length pieces whose length has
// already been checked.
bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Folders that hold an engine's own state: nothing below them is a note.
bool is_bookkeeping_folder(std::string_view name) {
  // Only a whole part that matches exactly, with case counted, makes the path ignored.
  constexpr std::array names{".git", ".stversions", ".stfolder", ".dropbox.cache"};
  for (const std::string_view known : names) {
    if (name == known) return true;
  }
  return false;
}

// Temporary and bookkeeping files of sync engines, editors and systems.
bool is_ignored_file(std::string_view name) {
  // For example ".syncthing.a.md.tmp" and "~syncthing~x.tmp" are ignored, but "~syncthing~x.md" is
  // not.
  if ((starts_with(name, ".syncthing.") || starts_with(name, "~syncthing~")) && ends_with(name, kTemporarySuffix)) {
    return true;
  }
  // These are whole-name matches with case counted, unlike the two Windows names below.
  constexpr std::array exact{".stignore", ".stfolder", ".DS_Store", "4913", ".dropbox", ".dropbox.attr"};
  for (const std::string_view known : exact) {
    if (name == known) return true;
  }
  // Windows writes these in any case.
  if (ascii_equal_ignoring_case(name, "Thumbs.db") || ascii_equal_ignoring_case(name, "desktop.ini")) return true;
  // A trailing "~" catches editor backups such as "a.md~" as well as any other name that ends in a
  // tilde.
  if (ends_with(name, ".part") || ends_with(name, ".crdownload") || ends_with(name, "~")) return true;
  if (starts_with(name, ".~lock.") && ends_with(name, "#")) return true;  // LibreOffice
  if (starts_with(name, ".#") || starts_with(name, "~$")) return true;    // Emacs, Office
  if (ends_with(name, ".swp")) return true;
  // Vim's swap files: ".name.swp", ".name.swo", ... ".name.swa".
  if (name.size() > 5 && name[0] == '.' && ends_with(name.substr(0, name.size() - 1), ".sw")) return true;
  return false;
}

// "name.sync-conflict-20261217-120102-ABCDEFG.md" -> "name.md" (Syncthing).
std::optional<std::string> syncthing_original(std::string_view name) {
  constexpr std::string_view marker = ".sync-conflict-";
  // Markers are tried from the rightmost one leftward. When a marker is at position 0, the
  // original name would be empty, so it is never taken; the at-1 step is only reached when at is
  // above 0.
  for (std::size_t at = name.rfind(marker); at != std::string_view::npos && at > 0;
       at = at == 0 ? std::string_view::npos : name.rfind(marker, at - 1)) {
    std::string_view rest = name.substr(at + marker.size());
    // YYYYMMDD-HHMMSS-XXXXXXX: the date, the time and the winning device's short ID.
    if (rest.size() < 23 || !all_digits(rest.substr(0, 8)) || rest[8] != '-' || !all_digits(rest.substr(9, 6)) ||
        rest[15] != '-') {
      // Moves on to the next marker further left, so a name that holds the marker as ordinary text
      // can still match an earlier one.
      continue;
    }
    bool short_id = true;
    for (const char c : rest.substr(16, 7)) short_id = short_id && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    const std::string_view extension = rest.substr(23);
    // The text after the seven-character ID must be empty or start with '.'. So
    // "a.sync-conflict-20261217-120102-ABCDEFG.md" gives "a.md", while "...ABCDEFGx.md" is
    // refused.
    if (!short_id || (!extension.empty() && extension[0] != '.')) continue;
    return std::string(name.substr(0, at)) + std::string(extension);
  }
  return std::nullopt;
}

// The text inside "( ... )" of a Dropbox or Nextcloud conflict copy:
// "conflicted copy 2026-12-17", "Bob's conflicted copy 2026-12-17 (1)",
// "conflicted copy 2026-12-17 120102".
bool is_conflicted_copy_note(std::string_view inside) {
  constexpr std::string_view words = "conflicted copy";
  const std::size_t at = inside.find(words);
  if (at == std::string_view::npos) return false;
  const std::string_view owner = inside.substr(0, at);
  // The owner is either absent or ends in "'s " or the typographic "’s ". It may not hold
  // parentheses, so it cannot reach across an earlier bracket.
  if (!owner.empty() && !ends_with(owner, "'s ") && !ends_with(owner, "\u2019s ")) return false;
  for (const char c : owner) {
    if (c == '(' || c == ')') return false;
  }
  const std::string_view tail = inside.substr(at + words.size());
  // A bare "conflicted copy" matches.
  if (tail.empty()) return true;
  // Any other tail starts with a space and then holds only digits, spaces and "-():.". For example
  // " 2026-12-17 (1)" passes, but "copy of x" fails.
  if (tail[0] != ' ') return false;
  for (const char c : tail) {
    if (!((c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '(' || c == ')' || c == ':' || c == '.')) {
      return false;
    }
  }
  return true;
}

// "name (conflicted copy 2026-12-17).md" -> "name.md" (Dropbox, Nextcloud),
// and Nextcloud's older "name_conflict-20261217-120102.md".
std::optional<std::string> conflicted_copy_original(std::string_view name) {
  // Splits at the last dot. With no dot the whole name is the stem and the extension is empty.
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
  if (ends_with(stem, ")")) {
    // Tries each " (" from the right, and the text between it and the final ")" is judged. For "a
    // (Bob's conflicted copy 2026-12-17 (1))", " (1))" gives "1)" and fails. The earlier " (" then
    // gives the full note, and the result is "a" plus the extension.
    for (std::size_t open = stem.rfind(" ("); open != std::string_view::npos && open > 0;
         open = stem.rfind(" (", open - 1)) {
      if (is_conflicted_copy_note(stem.substr(open + 2, stem.size() - open - 3))) {
        return std::string(stem.substr(0, open)) + std::string(extension);
      }
    }
  }
  constexpr std::string_view marker = "_conflict-";
  // The older pattern needs a non-empty name, then "_conflict-", then exactly 15 characters
  // "YYYYMMDD-HHMMSS". For example the stem "a_conflict-20261217-120102" gives "a".
  if (stem.size() > marker.size() + 15) {
    const std::string_view tail = stem.substr(stem.size() - 15);
    const std::string_view before = stem.substr(0, stem.size() - 15);
    if (ends_with(before, marker) && before.size() > marker.size() && all_digits(tail.substr(0, 8)) && tail[8] == '-' &&
        all_digits(tail.substr(9))) {
      return std::string(before.substr(0, before.size() - marker.size())) + std::string(extension);
    }
  }
  return std::nullopt;
}

// A hidden name is never a note, whatever library::is_note_file says of it.
bool is_note_name(std::string_view name) {
  return !name.empty() && name[0] != '.' && library::is_note_file(std::string(name));
}

}  // namespace

// A leading "/", a doubled or trailing "/", or a "." or ".." part gives an empty, "." or ".."
// part, and the path is classed as other.
PathClass classify_path(std::string_view relative, bool is_directory) {
  std::string_view rest = relative;
  while (true) {
    const std::size_t slash = rest.find('/');
    const bool last = slash == std::string_view::npos;
    const std::string_view part = last ? rest : rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return {PathKind::other, {}};
    // Parts before the last are always folders, and the last one is only a folder when the caller
    // says so. Bookkeeping folders are tested before the hidden-name test because they start with
    // '.'.
    if (!last || is_directory) {
      if (is_bookkeeping_folder(part)) return {PathKind::ignored, {}};
      if (part[0] == '.') return {PathKind::other, {}};
      if (last) return {PathKind::directory, {}};
    } else {
      // Ignored names are tested before the hidden-name test because many of them start with '.'.
      if (is_ignored_file(part)) return {PathKind::ignored, {}};
      if (part[0] == '.') return {PathKind::other, {}};
      // The folder is everything up to and including the last "/". So
      // "notes/a.sync-conflict-20261217-120102-ABCDEFG.md" gets the original "notes/a.md".
      const std::string_view folder = relative.substr(0, relative.size() - part.size());
      std::optional<std::string> original = syncthing_original(part);
      if (!original) original = conflicted_copy_original(part);
      if (original) {
        // A copy of a copy belongs to the same note.
        std::string name = *std::move(original);
        while (auto earlier = syncthing_original(name)) name = *std::move(earlier);
        // Only Syncthing markers are stripped again. If the stripped name is not a note name, the
        // copy is judged by its own name below.
        if (is_note_name(name)) return {PathKind::conflict_copy, std::string(folder) + name};
      }
      return {is_note_name(part) ? PathKind::note : PathKind::other, {}};
    }
    // Reached only for a part that is not the last, so slash is a real position.
    rest = rest.substr(slash + 1);
  }
}

// random_part is used as given, with no check.
std::string own_temporary_name(std::string_view random_part) {
  return std::string(kOwnTemporaryPrefix) + std::string(random_part) + std::string(kTemporarySuffix);
}

// Matches any name with the own prefix and suffix, whatever lies between them.
bool is_own_temporary_name(std::string_view name) {
  return starts_with(name, kOwnTemporaryPrefix) && ends_with(name, kTemporarySuffix);
}

}  // namespace lumra::sync
