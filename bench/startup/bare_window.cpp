// The baseline for start-up and memory: a bare WebKitGTK window of the same
// backend as lumra, with the engine's default settings, showing a trivial
// page. Title "Bare", 800x600. Ends on SIGTERM.

#include <glib-unix.h>
#include <gtk/gtk.h>
#if LUMRA_GTK4
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#include <csignal>

namespace {

gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
#if LUMRA_GTK4
  gtk_init();
  GtkWidget* window = gtk_window_new();
#else
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
#endif
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new();
#if LUMRA_GTK4
  gtk_window_set_child(GTK_WINDOW(window), view);
#else
  gtk_container_add(GTK_CONTAINER(window), view);
#endif
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body style='font-family:sans-serif'><h1>Hello</h1>"
                            "<p>A trivial page.</p></body></html>",
                            nullptr);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
#if LUMRA_GTK4
  gtk_window_present(GTK_WINDOW(window));
#else
  gtk_widget_show_all(window);
#endif
  g_main_loop_run(loop);
  return 0;
}
