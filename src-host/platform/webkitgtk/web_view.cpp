#include "platform/webkitgtk/web_view.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/build_info.hpp"
#include "core/log.hpp"
#include "core/private_files.hpp"
#include "platform/languages.hpp"
#include "platform/user_dirs.hpp"
#include "platform/webkitgtk/asset_scheme.hpp"
#include "platform/webkitgtk/navigation_policy.hpp"

namespace lumra::platform::webkitgtk {
namespace {

bool software_rendering = false;

// The engine's host side opens an EGL display when it starts the web
// process, only to learn what it could hand over by GPU; without a GPU that
// loads the software GL driver and LLVM (~45 MB RSS) into this process, which
// draws nothing with GL (its frames come as shared memory). The GL vendor
// library reads its vendor list once, at the first EGL call: making that call
// here with an empty list leaves this process without EGL, and restoring the
// variable before any process starts leaves the web process (which does
// render with GL) its driver. A list the user set wins.
void keep_egl_out_of_host() {
  if (g_getenv("__EGL_VENDOR_LIBRARY_DIRS") != nullptr || g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES") != nullptr) {
    return;
  }
  using QueryString = const char* (*)(void* display, int name);
  constexpr int kEglExtensions = 0x3055;
  const auto query = reinterpret_cast<QueryString>(dlsym(RTLD_DEFAULT, "eglQueryString"));
  if (query == nullptr) return;
  g_setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", TRUE);
  query(nullptr, kEglExtensions);
  g_unsetenv("__EGL_VENDOR_LIBRARY_DIRS");
}

bool has_gpu_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// navigator.language from the user's locale, as language tags.
void set_preferred_languages(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  const std::vector<std::string> tags = language_tags(names);
  std::vector<const char*> list;
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

GObjectPtr<WebKitSettings> new_settings() {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
  if (software_rendering) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

void keep_zoom_at_one(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // we ended it, on the way out
  log::error("the web process ended unexpectedly (reason " + std::to_string(static_cast<int>(reason)) +
             "); reloading the document");
  webkit_web_view_reload(view);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer view) {
  return static_cast<WebKitWebView*>(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, build_info::kProductName);
  webkit_application_info_set_version(info, build_info::kVersionMajor, build_info::kVersionMinor,
                                      build_info::kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), view);
}

}  // namespace

// Without a GPU every accelerated path (the engine's compositing, its
// DMA-BUF hand-over to the window, GTK 4's GL renderer) runs on a software
// rasteriser: more memory and a later first frame for no visual gain on our
// flat pages (measured: bench/startup). So without a render node we ask for
// the plain software paths; with one the engine's defaults stay. Variables
// the user has set win.
void choose_rendering() {
  software_rendering = !has_gpu_render_node();
  if (!software_rendering) return;
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  compat::prefer_software_toolkit_rendering();
#if !LUMRA_GTK4
  // GTK 4 may draw its own window through EGL, so there it keeps it.
  keep_egl_out_of_host();
#endif
}

Result<WebView> WebView::create(const WindowOptions& options, bool automation,
                                const std::span<const assets::Asset>& assets) {
  const auto data_dir = platform::data_dir(options.identifier);
  const auto cache_dir = platform::cache_dir(options.identifier);
  if (!data_dir || !cache_dir) return Error{"Failed to setup app: no folder for the web view's profile was found"};
  // The profile holds the page's local storage and caches: the user's alone.
  for (const auto& folder : {*data_dir, *cache_dir}) {
    if (auto made = make_private_folder(folder); !made) log::error("The web view's folder stays as it is: " + made.error());
  }

  WebView made;
  made.profile_ = compat::new_profile(data_dir->c_str(), cache_dir->c_str());
  WebKitWebContext* context = made.profile_.context.get();
  set_preferred_languages(context);
  // One document from memory: no back-forward or resource caches to keep.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context, assets);
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);

  made.content_.reset(webkit_user_content_manager_new());
  made.settings_ = new_settings();
  WebKitWebView* view = compat::new_web_view(made.profile_, made.content_.get(), made.settings_.get(), automation);
  if (view == nullptr) return Error{"Failed to setup app: the web view could not be created"};
  made.view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));

  apply_navigation_policy(view);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(keep_zoom_at_one), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  if (automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  return made;
}

void WebView::terminate_web_process() { webkit_web_view_terminate_web_process(view_.get()); }

}  // namespace lumra::platform::webkitgtk
