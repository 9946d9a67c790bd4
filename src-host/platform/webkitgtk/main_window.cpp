// The main window on GTK + WebKitGTK: GTK 3 with WebKitGTK 4.1 by default,
// GTK 4 with WebKitGTK 6.0 when LUMRA_GTK4 is set (see gtk_compat.hpp).
// Main thread only.

#include "platform/main_window.hpp"

#include <glib-unix.h>

#include <chrono>
#include <csignal>
#include <string>

#include "core/build_info.hpp"
#include "platform/webkitgtk/bridge_transport.hpp"
#include "platform/webkitgtk/folder_chooser.hpp"
#include "platform/webkitgtk/glib_handles.hpp"
#include "platform/webkitgtk/gtk_compat.hpp"
#include "platform/webkitgtk/web_view.hpp"

namespace lumra::platform {
namespace {

using namespace webkitgtk;

// How long a close waits for bridge calls already running (a save, say)
// before the view goes without their answers.
constexpr std::chrono::seconds kRunningCallsBudget{5};

// The top-level window holding the view; destroyed with this object unless
// something else destroyed it first. Every way to close it (its close
// button, the page's window.close(), WebDriver, SIGTERM, SIGINT) only stops
// the main loop: the shutdown after the loop needs the view still there.
class Window {
 public:
  Window(const WindowOptions& options, WebKitWebView* view, GMainLoop* loop, DialogFolderChooser& chooser)
      : loop_(loop), view_(view), chooser_(chooser) {
    widget_ = compat::new_window();
    compat::set_window_child(widget_, GTK_WIDGET(view));
    gtk_window_set_title(GTK_WINDOW(widget_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(widget_), options.width, options.height);
    gtk_window_set_resizable(GTK_WINDOW(widget_), options.resizable ? TRUE : FALSE);
    gtk_window_set_default_icon_name(build_info::kProductName);
    compat::on_close_request(widget_, stop, this);
    g_signal_connect_swapped(view, "close", G_CALLBACK(stop), this);
    g_signal_connect(widget_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<Window*>(self)->widget_ = nullptr;
                       static_cast<Window*>(self)->chooser_.detach();
                       stop(self);
                     }), this);
  }
  ~Window() {
    g_signal_handlers_disconnect_by_data(view_, this);
    if (widget_ != nullptr) {
      g_signal_handlers_disconnect_by_data(widget_, this);
      compat::destroy_window(widget_);
    }
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void show() { compat::show_window(widget_); }
  GtkWidget* widget() const { return widget_; }

  static void stop(gpointer self) { g_main_loop_quit(static_cast<Window*>(self)->loop_); }

 private:
  GMainLoop* loop_;
  WebKitWebView* view_;
  DialogFolderChooser& chooser_;
  GtkWidget* widget_;
};

gboolean on_stop_signal(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

Result<void> run_main_window(const WindowOptions& options, bool automation, bridge::Bridge& bridge,
                             std::span<const assets::Asset> assets, DialogFolderChooser& chooser) {
  g_set_prgname(build_info::kProductName);
  g_set_application_name(options.title.c_str());
  choose_rendering();
  if (!compat::init_toolkit()) {
    return Error{"error while running the event loop: cannot open a display. Run Lumra in a graphical "
                 "session, or under a virtual one: xvfb-run -a build/lumra"};
  }

  auto web = WebView::create(options, automation, assets);
  if (!web) return Error{web.error()};
  auto transport = BridgeTransport::attach(bridge, options.label, web->content(), web->view());
  if (!transport) return Error{transport.error()};

  const MainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
  // Before the window exists: a stop asked for as soon as it shows is orderly.
  const SourceId term(g_unix_signal_add(SIGTERM, on_stop_signal, loop.get()));
  const SourceId interrupt(g_unix_signal_add(SIGINT, on_stop_signal, loop.get()));
  Window window(options, web->view(), loop.get(), chooser);

  const std::string start = std::string(kPrivateOrigin) + options.start_path;
  webkit_web_view_load_uri(web->view(), start.c_str());
  window.show();
  chooser.attach(window.widget());
  g_main_loop_run(loop.get());

  // Shutdown, in this order: the bridge's answers reach the view that is
  // still there (see bridge_transport.hpp); then the web process ends; then
  // the window goes (end of scope). The engine starts its helper processes
  // itself, so the host cannot give them a parent-death signal (that is set
  // by the child, after the fork). An idle helper ends when its connection
  // to us closes, but a web process busy in a script or a layout never reads
  // it and would outlive us: the engine's terminate ends it at once. The
  // network process stays idle and ends by itself as we exit.
  chooser.detach();  // a call waiting for the user's folder ends now
  transport.value()->shut_down(kRunningCallsBudget);
  web->terminate_web_process();
  return {};
}

}  // namespace lumra::platform
