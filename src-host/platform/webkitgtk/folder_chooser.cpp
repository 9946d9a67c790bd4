#include "platform/webkitgtk/folder_chooser.hpp"

#include <gtk/gtk.h>

#include <mutex>
#include <utility>

#include "platform/webkitgtk/glib_handles.hpp"

namespace lumra::platform::webkitgtk {
namespace {

void on_response(GtkNativeDialog* dialog, int response, gpointer state);

// Closes the dialog without its response, then drops our reference.
void close_dialog(GtkFileChooserNative* dialog) {
  g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(on_response), nullptr);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
}

using DialogPtr = GHandle<GtkFileChooserNative, close_dialog>;

}  // namespace

struct DialogFolderChooser::State {
  std::mutex lock;
  bool attached = false;
  bool asking = false;  // a question is open or queued to open
  std::string title;
  FolderAnswer answer;  // the open question's, until it is answered
  GtkWidget* window = nullptr;  // main thread
  DialogPtr dialog;             // main thread

  // The open question's answer, taken so that it is called once, outside
  // the lock (it may ask again).
  FolderAnswer take_answer() {
    const std::lock_guard guard(lock);
    asking = false;
    return std::exchange(answer, nullptr);
  }
};

namespace {

using State = DialogFolderChooser::State;

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* state = static_cast<State*>(data);
  std::optional<std::filesystem::path> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    const GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
    if (file) {
      const CharsPtr path(g_file_get_path(file.get()));
      if (path) folder = std::filesystem::path(path.get());
    }
  }
  // Released at the end of this handler, after the answer.
  const DialogPtr closing = std::move(state->dialog);
  if (FolderAnswer answer = state->take_answer()) answer(std::move(folder));
}

// Main thread: shows the chooser for the queued question, unless the window
// went meanwhile (detach() answered it then).
gboolean show(gpointer data) {
  State& state = **static_cast<std::shared_ptr<State>*>(data);
  std::string title;
  {
    const std::lock_guard guard(state.lock);
    if (!state.attached || !state.answer || state.dialog) return G_SOURCE_REMOVE;
    title = state.title;
  }
  state.dialog.reset(gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(state.window),
                                                 GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(state.dialog.get()), TRUE);
  g_signal_connect(state.dialog.get(), "response", G_CALLBACK(on_response), &state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(state.dialog.get()));
  return G_SOURCE_REMOVE;
}

}  // namespace

DialogFolderChooser::DialogFolderChooser() : state_(std::make_shared<State>()) {}

DialogFolderChooser::~DialogFolderChooser() { detach(); }

void DialogFolderChooser::choose(FolderUse, std::string title, FolderAnswer answer) {
  bool refused = false;
  {
    const std::lock_guard guard(state_->lock);
    if (state_->attached && !state_->asking) {
      state_->asking = true;
      state_->title = std::move(title);
      state_->answer = std::move(answer);
      g_idle_add_full(G_PRIORITY_DEFAULT, show, new std::shared_ptr<State>(state_),
                      [](gpointer held) { delete static_cast<std::shared_ptr<State>*>(held); });
      return;
    }
    refused = state_->attached;
  }
  if (refused) {
    answer(Error{std::string(kChooserAlreadyOpen)});
  } else {
    answer(std::optional<std::filesystem::path>());
  }
}

void DialogFolderChooser::attach(GtkWidget* window) {
  const std::lock_guard guard(state_->lock);
  state_->window = window;
  state_->attached = window != nullptr;
}

void DialogFolderChooser::detach() {
  {
    const std::lock_guard guard(state_->lock);
    state_->attached = false;
    state_->window = nullptr;
  }
  const DialogPtr closing = std::move(state_->dialog);
  if (FolderAnswer answer = state_->take_answer()) answer(std::optional<std::filesystem::path>());
}

}  // namespace lumra::platform::webkitgtk
