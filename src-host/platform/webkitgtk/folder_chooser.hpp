#pragma once
// The system's folder chooser (GtkFileChooserNative: the desktop portal's
// chooser where one runs, GTK's own otherwise), shown over the window.
// choose() is thread-safe and never waits: it queues the dialog on the main
// context and the answer comes from the dialog's response, on the main
// thread. attach() and detach() are main thread only.

#include <memory>

#include "platform/folder_chooser.hpp"

typedef struct _GtkWidget GtkWidget;  // NOLINT: as GTK declares it

namespace lumra::platform::webkitgtk {

class DialogFolderChooser final : public FolderChooser {
 public:
  DialogFolderChooser();
  ~DialogFolderChooser() override;  // main thread, after detach()
  DialogFolderChooser(const DialogFolderChooser&) = delete;
  DialogFolderChooser& operator=(const DialogFolderChooser&) = delete;

  // Answers nothing at once while no window is attached, and refuses while
  // another question is open or about to open.
  void choose(FolderUse use, std::string title, FolderAnswer answer) override;

  // Questions are asked over `window` from now on.
  void attach(GtkWidget* window);
  // The window is going: an open chooser is closed and its question answered
  // with nothing, and later questions get nothing at once. Call before
  // waiting for the bridge's running calls, one of which may be waiting for
  // the user's folder.
  void detach();

  struct State;  // the backend's own

 private:
  std::shared_ptr<State> state_;  // shared with the queued show
};

}  // namespace lumra::platform::webkitgtk
