#pragma once
// The library as files: note folders as folders, notes as Markdown files.
// Export writes a new folder and never touches anything already there;
// import reads a chosen folder without following links. Both take paths
// the user chose in the system's chooser, never ones the page named.
// Functions only; thread-safe (each call works on its own files).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace lumra::library {

struct NoteFile {
  std::string title;
  std::string content;  // the note's text, byte for byte
  std::int64_t created = 0;  // seconds since the Unix epoch
};

struct FolderFiles {
  std::string name;
  std::vector<NoteFile> notes;
};

struct ExportSummary {
  std::string folder_name;  // the folder created inside the chosen one
  std::size_t folders = 0;
  std::size_t notes = 0;
};

// Writes `folders` into a new folder "Lumra export YYYY-MM-DD HHMMSS" (local
// time of `now`) inside `into`: one folder per note folder, one
// "<title>.md" per note, dated with the note's creation. The export is
// written beside it under a hidden name and renamed into place at the end;
// on any failure nothing of it is left, and the error names the cause.
Result<ExportSummary> export_library(const std::filesystem::path& into, std::span<const FolderFiles> folders,
                                     std::int64_t now);

// Files an import reads, and the largest it takes.
inline constexpr std::uintmax_t kMaxImportFileBytes = 10 * 1024 * 1024;
// All files of one import together, and the entries (files and folders) it
// looks at; a bigger folder (a whole disk, say) is refused as a whole.
inline constexpr std::uintmax_t kMaxImportBytes = 512 * 1024 * 1024;
inline constexpr std::size_t kMaxImportEntries = 200'000;
bool is_note_file(const std::filesystem::path& path);

// Why a note file was not read: "link", "too-large", "not-text" or
// "unreadable" (the page words each in the user's language).
struct SkippedFile {
  std::string path;    // relative to the chosen folder
  std::string reason;
};

struct ImportPlan {
  std::vector<FolderFiles> folders;  // in path order
  std::vector<SkippedFile> skipped;
};

// Reads every .md, .markdown and .txt file below `chosen`: files at its top
// go into a folder named after it, files in a subfolder into a folder of
// that name, deeper ones into "a / b". Links are neither followed nor read;
// files larger than kMaxImportFileBytes or not UTF-8 text are skipped with
// the reason. A note's date is its file's modification time.
Result<ImportPlan> read_import(const std::filesystem::path& chosen, std::size_t max_entries = kMaxImportEntries);

}  // namespace lumra::library
