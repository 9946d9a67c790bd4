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
};

// The languages of the interface, as the page names them.
enum class UiLanguage { English, French, German };

// "en", "fr" or "de"; anything else is refused with a text naming the set.
Result<UiLanguage> ui_language(std::string_view code);

// The chooser's title for `use`, in `language`.
std::string_view chooser_title(FolderUse use, UiLanguage language);

// Asks for a folder and waits for the answer: the folder, or nothing when
// the user cancelled or the application is closing; an error when a
// chooser is already open (one at a time). `title` is the chooser's title.
// Called on a worker thread; it blocks that thread, never the main one.
using FolderChooser =
    std::function<Result<std::optional<std::filesystem::path>>(FolderUse use, const std::string& title)>;

inline constexpr std::string_view kChooserAlreadyOpen = "a folder chooser is already open: answer it first";

}  // namespace lumra::platform
