/*
 * Maps the page's language code to a UiLanguage and picks the folder chooser's title from a fixed
 * table, indexed by that language and the FolderUse.
 */
#include "platform/folder_chooser.hpp"

#include <array>

namespace lumra::platform {

Result<UiLanguage> ui_language(std::string_view code) {
  if (code == "en") return UiLanguage::English;
  if (code == "fr") return UiLanguage::French;
  if (code == "de") return UiLanguage::German;
  // Only the first 20 characters of an unknown code are echoed back.
  return Error{"unknown interface language \"" + std::string(code.substr(0, 20)) + "\": it is one of en, fr and de"};
}

std::string_view chooser_title(FolderUse use, UiLanguage language) {
  // By language, then export, import and sync; the same texts the page shows.
  static constexpr std::array<std::array<std::string_view, 3>, 3> titles = {{
      {"Choose a folder for the export", "Choose a folder to import", "Choose the sync folder"},
      {"Choisir un dossier pour l'export", "Choisir un dossier à importer", "Choisir le dossier de synchronisation"},
      {"Ordner für den Export wählen", "Zu importierenden Ordner wählen", "Sync-Ordner wählen"},
  }};
  // Rows follow UiLanguage's order and columns FolderUse's, so reordering either enum changes the
  // titles: French with Import gives the second row's second text.
  return titles[static_cast<std::size_t>(language)][static_cast<std::size_t>(use)];
}

}  // namespace lumra::platform
