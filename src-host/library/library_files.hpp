#pragma once
// The library as files: note folders as a tree of folders, notes as Markdown
// files. This is the host's whole-library work: it reads and writes app.db
// itself over a connection of its own, so that no library crosses the bridge
// (the page only asks, and hears progress through the event channel), and so
// that an import of any size is one transaction of its own, free of the time
// budget of the page's statements. Its statements are those of
// library/library_store.hpp, which says why they live in the host.
//
// Export writes a new folder and never touches anything already there;
// import reads a chosen folder without following links. Both take paths the
// user chose in the system's chooser, never ones the page named. Functions
// only; each call works on its own files and connection.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace lumra::database {
class Connection;
}

namespace lumra::library {

// What a job is doing: an import scans, imports, then indexes; an export
// exports.
enum class Phase { Scanning, Importing, Indexing, Exporting };
// Its name in progress events: "scanning", "importing", "indexing",
// "exporting".
std::string_view wire_name(Phase phase);

// How far a job is: its phase and, where known, `done` of `total` files or
// notes.
struct Progress {
  Phase phase = Phase::Scanning;
  std::size_t done = 0;
  std::size_t total = 0;
};

// What a running job reports to and reads from its caller. `progress` may be
// called often; `cancel` is read between files.
struct JobControl {
  std::function<void(const Progress&)> progress = [](const Progress&) {};
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled() const { return cancel != nullptr && cancel->load(); }
};

struct ExportSummary {
  bool cancelled = false;
  std::string folder_name;  // the folder created inside the chosen one
  std::size_t folders = 0;
  std::size_t notes = 0;
};

// Writes the library of `connection` into a new folder "Lumra export
// YYYY-MM-DD HHMMSS" (local time of `now`) inside `into`: a folder per note
// folder, nested as the folders are (a nested folder's directory is its last
// name part, a top-level folder's whole name is one directory), and
// "<title><extension>" per note (the extension it was imported with, ".md"
// otherwise), dated with the note's creation. Read in one read transaction,
// so the export is one moment of the library. Written beside it under a
// hidden name and renamed into place at the end; on any failure or cancel
// nothing of it is left, and the error names the cause.
Result<ExportSummary> export_library(database::Connection& connection, const std::filesystem::path& into,
                                     std::int64_t now, const JobControl& control = {});

// Files an import reads, and the largest it takes.
inline constexpr std::uintmax_t kMaxImportFileBytes = 10 * 1024 * 1024;
// All note files of one import together, and the entries (files and
// folders) it looks at; a bigger folder (a whole disk, say) is refused as a
// whole before anything is written.
inline constexpr std::uintmax_t kMaxImportBytes = 2ull * 1024 * 1024 * 1024;
inline constexpr std::size_t kMaxImportEntries = 500'000;
// Skipped files named in an import's answer; the rest are only counted.
inline constexpr std::size_t kMaxReportedSkips = 200;
bool is_note_file(const std::filesystem::path& path);

// Why a file or folder was not read. Hidden: a name starting with a dot
// (.git, .github, ...).
enum class SkipReason { Link, TooLarge, NotText, Unreadable, Hidden };
// Its name in an import's answer: "link", "too-large", "not-text",
// "unreadable", "hidden". The page words each in the user's language, keyed
// by these names.
std::string_view wire_name(SkipReason reason);

struct SkippedFile {
  std::string path;  // relative to the chosen folder
  SkipReason reason;
};

struct ImportLimits {
  std::size_t max_entries = kMaxImportEntries;
  std::uintmax_t max_bytes = kMaxImportBytes;
};

struct ImportSummary {
  bool cancelled = false;  // stopped on request: nothing was added
  std::size_t files = 0;   // note files read
  std::size_t notes = 0;   // notes added
  // The ids of the notes added, first to last (0 and 0 when none): exactly
  // the notes of the library with an id in that range, which is what undoing
  // the import moves to the Trash. Their text is marked as imported.
  std::int64_t first_note_id = 0;
  std::int64_t last_note_id = 0;
  std::size_t duplicates = 0;  // already there with the same title and text
  std::size_t folders = 0;     // folders created
  std::vector<SkippedFile> skipped;  // the first kMaxReportedSkips
  std::size_t skipped_total = 0;
  // Rows the import's own statements visited by scanning a table rather than
  // by an index; stays 0 (a folder of any size is looked up by index).
  std::int64_t scan_steps = 0;
};

// Imports every .md, .markdown and .txt file below `chosen` into the library
// of `connection`, all in one transaction (nothing on failure or cancel).
// Directories become the folder tree: files at the top go into a top-level
// folder named after `chosen`, files in `a/b/` into folder "a/b" whose parent
// is "a"; intermediate and completely empty directories become folders too,
// directories without notes at any depth do not. An existing folder of the
// name receives the notes; a note already there with the same title and
// text is not added again. Title = file name without extension, which is
// kept in note.file_extension (null for ".md"); date = modification time.
// Links are neither followed nor read; dot-files and dot-folders, files
// larger than kMaxImportFileBytes and files not UTF-8 are skipped with the
// reason. The search index is built for the new notes once, at the end.
Result<ImportSummary> import_library(database::Connection& connection, const std::filesystem::path& chosen,
                                     const JobControl& control = {}, const ImportLimits& limits = {});

}  // namespace lumra::library
