#pragma once
// Asking the user for a folder. The page never names a path: the host asks
// with the system's chooser (or, in the devhost, takes the folder given on
// its command line). The chooser's title is the host's own text, in the
// language the page names from a fixed set; the page never sends the text.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace lumra::platform {

enum class FolderUse {
  Export,  // a folder to write a new export into
  Import,  // a folder to read notes from
  Sync,    // the folder kept in step with the library
};

// The languages of the interface, as the page names them.
enum class UiLanguage { English, French, German };

// "en", "fr" or "de"; anything else is refused with a text naming the set.
Result<UiLanguage> ui_language(std::string_view code);

// The chooser's title for `use`, in `language`.
std::string_view chooser_title(FolderUse use, UiLanguage language);

// The folder the user chose; nothing when they cancelled or the application
// is closing; an error when the question was refused.
using ChosenFolder = Result<std::optional<std::filesystem::path>>;
using FolderAnswer = std::function<void(ChosenFolder)>;

// Asks the user for a folder without waiting for them. Thread-safe.
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;

  // Returns at once; `answer` is called exactly once, when the user has
  // answered (on the thread that takes the answer: the main thread for the
  // system's dialog, possibly the calling thread for a chooser that answers
  // at once). One question at a time: while one is open, another is
  // answered at once with kChooserAlreadyOpen. `title` is the chooser's title.
  virtual void choose(FolderUse use, std::string title, FolderAnswer answer) = 0;
};

inline constexpr std::string_view kChooserAlreadyOpen = "a folder chooser is already open: answer it first";

}  // namespace lumra::platform
