#pragma once
// The GTK 3 + WebKitGTK 4.1 and GTK 4 + WebKitGTK 6.0 differences, in one
// place, so that the backend's call sites carry no conditionals. LUMRA_GTK4
// (0 or 1) is set by the build. Main thread only, like GTK itself.

#include <glib.h>
#include <gtk/gtk.h>
#if LUMRA_GTK4
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#include "platform/webkitgtk/glib_handles.hpp"

namespace lumra::platform::webkitgtk::compat {

inline bool init_toolkit() {
#if LUMRA_GTK4
  return gtk_init_check();
#else
  return gtk_init_check(nullptr, nullptr);
#endif
}

// Asks the toolkit itself for software drawing where it has a choice (GTK 4's
// renderer). GTK 3 draws with cairo anyway, but opening the display probes
// GLX for its visuals, which loads the software GL driver (and LLVM, ~45 MB)
// into the host for nothing: GDK_GL=disable skips that probe. Variables the
// user set win.
inline void prefer_software_toolkit_rendering() {
#if LUMRA_GTK4
  g_setenv("GSK_RENDERER", "cairo", FALSE);
#else
  g_setenv("GDK_GL", "disable", FALSE);
#endif
}

// The web context and, on 6.0, the network session: together they hold the
// profile (local storage, caches) in the given folders.
struct Profile {
#if LUMRA_GTK4
  GObjectPtr<WebKitNetworkSession> session;
#else
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
#endif
  GObjectPtr<WebKitWebContext> context;
};

inline Profile new_profile(const char* data_dir, const char* cache_dir) {
  Profile profile;
#if LUMRA_GTK4
  profile.session.reset(webkit_network_session_new(data_dir, cache_dir));
  profile.context.reset(webkit_web_context_new());
#else
  profile.data_manager.reset(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr)));
  profile.context.reset(webkit_web_context_new_with_website_data_manager(profile.data_manager.get()));
#endif
  return profile;
}

// A floating view (its parent takes the reference), or null on failure.
inline WebKitWebView* new_web_view(const Profile& profile, WebKitUserContentManager* content, WebKitSettings* settings,
                                   bool automation) {
#if LUMRA_GTK4
  gpointer created = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile.context.get(), "network-session",
                                  profile.session.get(), "user-content-manager", content, "settings", settings,
                                  "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr);
#else
  gpointer created = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile.context.get(), "user-content-manager",
                                  content, "settings", settings, "is-controlled-by-automation",
                                  automation ? TRUE : FALSE, nullptr);
#endif
  return created != nullptr ? WEBKIT_WEB_VIEW(created) : nullptr;
}

inline GtkWidget* new_window() {
#if LUMRA_GTK4
  return gtk_window_new();
#else
  return gtk_window_new(GTK_WINDOW_TOPLEVEL);
#endif
}

inline void set_window_child(GtkWidget* window, GtkWidget* child) {
#if LUMRA_GTK4
  gtk_window_set_child(GTK_WINDOW(window), child);
#else
  gtk_container_add(GTK_CONTAINER(window), child);
#endif
}

inline void show_window(GtkWidget* window) {
#if LUMRA_GTK4
  gtk_window_present(GTK_WINDOW(window));
#else
  gtk_widget_show_all(window);
#endif
}

inline void destroy_window(GtkWidget* window) {
#if LUMRA_GTK4
  gtk_window_destroy(GTK_WINDOW(window));
#else
  gtk_widget_destroy(window);
#endif
}

// Calls `on_close(data)` when the user asks to close the window (its close
// button, the window manager), and keeps the window: the caller closes it
// when it is ready to.
inline void on_close_request(GtkWidget* window, void (*on_close)(gpointer), gpointer data) {
  struct Hook {
    void (*on_close)(gpointer);
    gpointer data;
  };
  const auto forget = [](gpointer hook, GClosure*) { delete static_cast<Hook*>(hook); };
#if LUMRA_GTK4
  const auto handler = +[](GtkWindow*, gpointer hook) -> gboolean {
#else
  const auto handler = +[](GtkWidget*, GdkEvent*, gpointer hook) -> gboolean {
#endif
    const auto* h = static_cast<Hook*>(hook);
    h->on_close(h->data);
    return TRUE;
  };
#if LUMRA_GTK4
  constexpr const char* signal = "close-request";
#else
  constexpr const char* signal = "delete-event";
#endif
  g_signal_connect_data(window, signal, G_CALLBACK(handler), new Hook{on_close, data}, forget, GConnectFlags{});
}

}  // namespace lumra::platform::webkitgtk::compat
