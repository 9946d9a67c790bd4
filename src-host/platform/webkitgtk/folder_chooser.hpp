#pragma once
// The system's folder chooser (GtkFileChooserNative: the desktop portal's
// chooser where one runs, GTK's own otherwise), for calls on worker
// threads. Thread-safe: choose_folder() from any worker thread; the parent
// is set and taken away on the main thread.

#include "platform/folder_chooser.hpp"

typedef struct _GtkWidget GtkWidget;  // NOLINT: as GTK declares it

namespace lumra::platform::webkitgtk {

// Shows the chooser on the main thread, over the window, and waits for it.
// Answers nothing at once when no window is there, and refuses while
// another chooser is open or about to open.
Result<std::optional<std::filesystem::path>> choose_folder(FolderUse use, const std::string& title);

// Main thread. Choices are asked over `window` from now on; with null the
// window is going: choosers still open are closed and answered with
// nothing, and later calls get nothing at once. Call before waiting for
// the bridge's running calls, which may be waiting for a chooser.
void set_chooser_window(GtkWidget* window);

}  // namespace lumra::platform::webkitgtk
