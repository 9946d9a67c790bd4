#include "app/library_commands.hpp"

#include <chrono>
#include <utility>

#include "bridge/bridge.hpp"
#include "database/backup.hpp"
#include "library/library_files.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

bridge::CommandResult cancelled() { return bridge::JsonText{R"({"cancelled":true})"}; }

// The notes the page sends, checked field by field.
Result<std::vector<library::FolderFiles>> read_folders(const json& folders) {
  const auto invalid = [](const std::string& reason) {
    return Error{bridge::invalid_args("folders", "export", reason)};
  };
  std::vector<library::FolderFiles> read;
  for (const json& folder : folders) {
    const auto name = folder.find("name");
    const auto notes = folder.find("notes");
    if (!folder.is_object() || name == folder.end() || !name->is_string() || notes == folder.end() || !notes->is_array()) {
      return invalid("each folder needs a name and a list of notes");
    }
    library::FolderFiles files{name->get<std::string>(), {}};
    for (const json& note : *notes) {
      const auto title = note.find("title");
      const auto content = note.find("content");
      const auto created = note.find("created");
      if (!note.is_object() || title == note.end() || !title->is_string() || content == note.end() ||
          !content->is_string() || created == note.end() || !created->is_number_integer()) {
        return invalid("each note needs a title, a content and a creation time");
      }
      files.notes.push_back({title->get<std::string>(), content->get<std::string>(), created->get<std::int64_t>()});
    }
    read.push_back(std::move(files));
  }
  return read;
}

std::string title_of(const json& args, const char* fallback) {
  const auto title = args.find("title");
  return title != args.end() && title->is_string() ? title->get<std::string>() : fallback;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

bridge::CommandGroup library_commands(std::filesystem::path library_folder, platform::FolderChooser choose_folder) {
  using bridge::ArgKind;
  bridge::CommandGroup group{"library", {}};

  group.commands.push_back(
      {"export", {{"folders", ArgKind::List}, {"title", ArgKind::OptionalText}}, [choose_folder](const json& args) -> bridge::CommandResult {
         auto folders = read_folders(args.at("folders"));
         if (!folders) return Error{folders.error()};
         const auto into = choose_folder(platform::FolderUse::Export, title_of(args, "Export notes"));
         if (!into) return cancelled();
         auto summary = library::export_library(*into, folders.value(), now_seconds());
         if (!summary) return Error{summary.error()};
         return bridge::JsonText{dump({{"folder", summary->folder_name},
                                       {"folders", summary->folders},
                                       {"notes", summary->notes}})};
       }});

  group.commands.push_back(
      {"import", {{"title", ArgKind::OptionalText}}, [choose_folder](const json& args) -> bridge::CommandResult {
         const auto from = choose_folder(platform::FolderUse::Import, title_of(args, "Import notes"));
         if (!from) return cancelled();
         auto plan = library::read_import(*from);
         if (!plan) return Error{plan.error()};
         json folders = json::array();
         for (const auto& folder : plan->folders) {
           json notes = json::array();
           for (const auto& note : folder.notes) {
             notes.push_back({{"title", note.title}, {"content", note.content}, {"created", note.created}});
           }
           folders.push_back({{"name", folder.name}, {"notes", std::move(notes)}});
         }
         json skipped = json::array();
         for (const auto& file : plan->skipped) skipped.push_back({{"path", file.path}, {"reason", file.reason}});
         return bridge::JsonText{dump({{"folders", std::move(folders)}, {"skipped", std::move(skipped)}})};
       }});

  group.commands.push_back({"locations", {}, [library_folder](const json&) -> bridge::CommandResult {
                              return bridge::JsonText{dump({{"library", library_folder.string()},
                                                            {"backups", database::backup_folder(library_folder).string()}})};
                            }});
  return group;
}

}  // namespace lumra::app
