#include "platform/webkitgtk/folder_chooser.hpp"

#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/webkitgtk/glib_handles.hpp"

namespace lumra::platform::webkitgtk {
namespace {

// One question to the user, answered once.
struct Choice {
  FolderUse use;
  std::string title;
  std::promise<std::optional<std::filesystem::path>> answer;
  bool answered = false;            // under the state's lock
  GtkFileChooserNative* dialog = nullptr;  // main thread
};

struct ChooserState {
  std::mutex lock;
  GtkWidget* window = nullptr;  // read on the main thread only
  bool open = false;
  std::vector<std::shared_ptr<Choice>> pending;
};

ChooserState& state() {
  static ChooserState shared;
  return shared;
}

void answer(const std::shared_ptr<Choice>& choice, std::optional<std::filesystem::path> folder) {
  auto& shared = state();
  const std::lock_guard guard(shared.lock);
  if (choice->answered) return;
  choice->answered = true;
  choice->answer.set_value(std::move(folder));
  std::erase(shared.pending, choice);
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* held = static_cast<std::shared_ptr<Choice>*>(data);
  std::optional<std::filesystem::path> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    const GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
    if (file) {
      const CharsPtr path(g_file_get_path(file.get()));
      if (path) folder = std::filesystem::path(path.get());
    }
  }
  (*held)->dialog = nullptr;
  answer(*held, std::move(folder));
  g_object_unref(dialog);  // the last reference: `held` goes with it
}

// Main thread: shows the chooser for one pending choice.
gboolean show(gpointer data) {
  auto* held = static_cast<std::shared_ptr<Choice>*>(data);
  GtkWidget* window = nullptr;
  {
    const std::lock_guard guard(state().lock);
    if (state().open) window = state().window;
  }
  if (window == nullptr) {
    answer(*held, std::nullopt);
    delete held;
    return G_SOURCE_REMOVE;
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      (*held)->title.c_str(), GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  (*held)->dialog = dialog;
  g_object_set_data_full(G_OBJECT(dialog), "lumra-choice", held,
                         [](gpointer p) { delete static_cast<std::shared_ptr<Choice>*>(p); });
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

Result<std::optional<std::filesystem::path>> choose_folder(FolderUse use, const std::string& title) {
  auto choice = std::make_shared<Choice>();
  choice->use = use;
  choice->title = title;
  auto answered = choice->answer.get_future();
  {
    auto& shared = state();
    const std::lock_guard guard(shared.lock);
    if (!shared.open) return std::optional<std::filesystem::path>();
    if (!shared.pending.empty()) return Error{std::string(kChooserAlreadyOpen)};
    shared.pending.push_back(choice);
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, show, new std::shared_ptr<Choice>(choice), nullptr);
  return answered.get();
}

void set_chooser_window(GtkWidget* window) {
  std::vector<std::shared_ptr<Choice>> closing;
  {
    auto& shared = state();
    const std::lock_guard guard(shared.lock);
    shared.window = window;
    shared.open = window != nullptr;
    if (!shared.open) closing = shared.pending;
  }
  // A choice not shown yet is answered here, and show() then finds no
  // window; an open chooser is closed without its response.
  for (const auto& choice : closing) {
    answer(choice, std::nullopt);
    if (GtkFileChooserNative* dialog = std::exchange(choice->dialog, nullptr)) {
      g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(on_response), nullptr);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
      g_object_unref(dialog);
    }
  }
}

}  // namespace lumra::platform::webkitgtk
