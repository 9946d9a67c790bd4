// The main window on GTK + WebKitGTK: GTK 3 with WebKitGTK 4.1 by default,
// GTK 4 with WebKitGTK 6.0 when LUMRA_GTK4 is defined. Main thread only.

#include "platform/main_window.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#if LUMRA_GTK4
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_lookup.hpp"
#include "assets/security_policy.hpp"
#include "bridge/bridge_script.hpp"
#include "core/log.hpp"
#include "platform/languages.hpp"
#include "platform/navigation.hpp"
#include "platform/user_dirs.hpp"

namespace lumra::platform {
namespace {

// The name the page's transport script reaches as window.webkit.messageHandlers.lumra, and the
// detail of the signal that carries its messages.
constexpr const char* kMessageHandler = "lumra";

// Lives on run_main_window's stack; its address is the data passed to the scheme handler, the
// bridge and policy signals, the automation hooks, the stop signals and the window's destroy
// handler.
struct WindowState {
  const WindowOptions* options = nullptr;
  const bridge::Bridge* bridge = nullptr;
  std::span<const assets::Asset> assets;
  GMainLoop* loop = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// One answer on its way from a worker thread back to the main thread.
struct PendingReply {
  // Referenced in on_bridge_message and released, together with context, in the destroy function
  // of the main-context call, whether or not the answer was delivered.
  WebKitScriptMessageReply* reply;
  JSCContext* context;  // the calling document's script context
  std::string envelope;
};

template <class T>
struct GObjectDeleter {
  // Skips null, so an object that failed to be created can sit in a GObjectPtr.
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// A missing or unreadable /dev/dri yields an error and no entries, which counts as no GPU.
bool has_gpu_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Without a GPU every accelerated path (the engine's compositing, its
// DMA-BUF hand-over to the window, GTK 4's GL renderer) runs on a software
// rasteriser: more memory and a later first frame for no visual gain on our
// flat pages (measured: bench/startup). So without a render node we ask for
// the plain software paths; with one the engine's defaults stay. Variables
// the user has set win. Call before GTK starts.
bool prefer_software_rendering() {
  if (has_gpu_render_node()) return false;
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
#if LUMRA_GTK4
  g_setenv("GSK_RENDERER", "cairo", FALSE);
#endif
  return true;
}

// An unknown path finishes with a not-found error carrying assets::serve's text. A found body is
// moved to the heap and owned by the GBytes, whose free function deletes it once the stream
// reading it lets go.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* state = static_cast<WindowState*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto response = assets::serve(state->assets, path != nullptr ? path : "/");
  if (!response) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, response.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(response->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  // The stream holds its own reference to the bytes, so this one is dropped; the size is read
  // first.
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream.get(), size);
  webkit_uri_scheme_response_set_status(answer, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response->content_type.c_str());
  // Each asset is sent with its type, the host's content security policy and nosniff, so the
  // engine takes it as the type it is given.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", assets::content_security_policy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  const auto* state = static_cast<WindowState*>(data);
  const char* uri = webkit_web_view_get_uri(state->view);
  bridge::Caller caller;
  caller.window_label = state->options->label;
  caller.private_origin = uri != nullptr && std::string_view(uri).starts_with(std::string(kPrivateOrigin) + "/");

  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  const std::string message = text != nullptr ? text : "";
  g_free(text);

  // The reply and the script context each get a reference here, because the bridge may answer
  // later from a worker thread; both are released in the destroy function below.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  state->bridge->handle(caller, message, [reply, context](std::string envelope) {
    // Worker thread: hand the answer to the main thread.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          // Runs on the main thread's default context; returning the value answers the page's
          // postMessage call.
          auto* pending = static_cast<PendingReply*>(p);
          JSCValue* answer = jsc_value_new_string(pending->context, pending->envelope.c_str());
          webkit_script_message_reply_return_value(pending->reply, answer);
          g_object_unref(answer);
          return G_SOURCE_REMOVE;
        },
        new PendingReply{reply, context, std::move(envelope)},
        [](gpointer p) {
          // Called after the dispatch, or when the source is dropped without one, so the
          // references and the PendingReply are released in either case.
          auto* pending = static_cast<PendingReply*>(p);
          webkit_script_message_reply_unref(pending->reply);
          g_object_unref(pending->context);
          delete pending;
        });
  });
  // TRUE tells WebKit that the reply will be given, here asynchronously through the reference
  // taken above.
  return TRUE;
}

void open_externally(const char* uri) {
  GError* error = nullptr;
  // A failure to launch is only logged; the navigation is refused either way.
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    log::error(std::string("could not open ") + uri + " in the default application: " +
               (error != nullptr ? error->message : "unknown error"));
    g_clear_error(&error);
  }
}

// Responses keep the engine's default. A navigation in the view is allowed only when
// classify_navigation answers Allow, and a new-window request never is. An address to open
// externally goes to the default application only on a user gesture; everything else is logged at
// debug level and ignored.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the engine's default
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const Navigation verdict = classify_navigation(uri != nullptr ? uri : "", kPrivateOrigin);
  if (verdict == Navigation::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == Navigation::OpenExternally && webkit_navigation_action_is_user_gesture(action)) {
    open_externally(uri);
  } else {
    log::debug(std::string("navigation refused: ") + (uri != nullptr ? uri : ""));
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void keep_zoom_at_one(WebKitWebView* view, GParamSpec*, gpointer) {
  // Any zoom change is undone; the reset notifies again, but the level is then 1.0 and nothing
  // further happens.
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // The reason is logged as its number, and the document is reloaded rather than the window left
  // blank.
  log::error("the web process ended unexpectedly (reason " + std::to_string(static_cast<int>(reason)) +
             "); reloading the document");
  webkit_web_view_reload(view);
}

// A WebDriver session drives the one existing view instead of opening a new one.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WindowState*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "lumra");
  webkit_application_info_set_version(info, 1, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

gboolean on_stop_signal(gpointer data) {
  g_main_loop_quit(static_cast<WindowState*>(data)->loop);
  // Keeps its source, so the signal can quit the loop more than once; both sources are removed
  // after the loop returns.
  return G_SOURCE_CONTINUE;
}

// navigator.language from the user's locale, as language tags.
void set_preferred_languages(WebKitWebContext* context) {
  // g_get_language_names gives a null-terminated list, most preferred first. `list` points into
  // `tags`, which lives until the call below has used it, and gets its own terminating null.
  std::vector<std::string> names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  const std::vector<std::string> tags = language_tags(names);
  std::vector<const char*> list;
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

bool init_toolkit() {
#if LUMRA_GTK4
  // The checking form turns a missing display into an error instead of ending the process.
  return gtk_init_check();
#else
  return gtk_init_check(nullptr, nullptr);
#endif
}

}  // namespace

Result<void> run_main_window(const WindowOptions& options, const bridge::Bridge& bridge,
                             std::span<const assets::Asset> assets) {
  g_set_prgname("lumra");
  g_set_application_name(options.title.c_str());
  // Decided before the toolkit starts, because the rendering variables only count if they are set
  // by then; the same choice is applied to the view's settings below.
  const bool software_rendering = prefer_software_rendering();
  if (!init_toolkit()) {
    return Error{"error while running the event loop: cannot open a display. Run Lumra in a graphical "
                 "session, or under a virtual one: xvfb-run -a build/lumra"};
  }

  WindowState state;
  state.options = &options;
  state.bridge = &bridge;
  state.assets = assets;
  // A loop on the default main context, which also receives the bridge's answers from worker
  // threads.
  state.loop = g_main_loop_new(nullptr, FALSE);

  const auto data_dir = platform::data_dir(options.identifier);
  const auto cache_dir = platform::cache_dir(options.identifier);
  // The web view's profile lives in the application's own data and cache folders; without either,
  // no window is opened.
  if (!data_dir || !cache_dir) return Error{"Failed to setup app: no folder for the web view's profile was found"};

#if LUMRA_GTK4
  GObjectPtr<WebKitNetworkSession> session(
      webkit_network_session_new(data_dir->c_str(), cache_dir->c_str()));
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new());
#else
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir->c_str(), "base-cache-directory", cache_dir->c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data_manager.get()));
#endif
  set_preferred_languages(context.get());
  // One document from memory: no back-forward or resource caches to keep.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Every lumra: request is answered from memory by serve_asset, with the shared state as data.
  webkit_web_context_register_uri_scheme(context.get(), kPrivateScheme, serve_asset, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kPrivateScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPrivateScheme);
  // WebDriver may attach only with automation on, and its sessions then get the application's name
  // and the existing view.
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), &state);
  }

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The handler and its postMessage are captured once, when the script runs at document start, so
  // later changes the page makes to window.webkit do not change where the bridge sends.
  const std::string transport =
      "(() => { const handler = window.webkit.messageHandlers.lumra; "
      "const send = handler.postMessage; return (text) => send.call(handler, text); })()";
  const std::string script_text = bridge::bridge_script(transport, bridge.token());
  const std::string allowed = std::string(kPrivateOrigin) + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  // The signal detail must equal the registered handler's name, or no message reaches
  // on_bridge_message.
  g_signal_connect(content.get(), (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_bridge_message), &state);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kMessageHandler,
                                                                                nullptr)) {
    return Error{"Failed to setup app: the bridge's message handler could not be registered"};
  }

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
  // Pages cannot open windows by script and back-forward gestures are off; debug builds also get
  // the inspector.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
  // Pairs with prefer_software_rendering: without a GPU render node, the engine's hardware
  // acceleration is turned off as well.
  if (software_rendering) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

#if LUMRA_GTK4
  // The GTK 4 view also takes the network session that holds the profile folders; with GTK 3 they
  // come through the context's data manager.
  GObject* created = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "network-session",
                                           session.get(), "user-content-manager", content.get(), "settings",
                                           settings.get(), "is-controlled-by-automation", options.automation,
                                           nullptr));
#else
  GObject* created = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                           content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                           options.automation, nullptr));
#endif
  auto* view = created != nullptr ? WEBKIT_WEB_VIEW(created) : nullptr;
  if (view == nullptr) return Error{"Failed to setup app: the web view could not be created"};
  state.view = view;
  // Connected before the first load, so every navigation, the start page included, passes through
  // on_decide_policy.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(keep_zoom_at_one), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

#if LUMRA_GTK4
  state.window = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(state.window), GTK_WIDGET(view));
#else
  state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(state.window), GTK_WIDGET(view));
#endif
  gtk_window_set_title(GTK_WINDOW(state.window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(state.window), options.width, options.height);
  gtk_window_set_resizable(GTK_WINDOW(state.window), options.resizable ? TRUE : FALSE);
  gtk_window_set_default_icon_name("lumra");
  // When the user closes the window, `window` is set to null so the cleanup after the loop does
  // not destroy it a second time, and the loop ends.
  g_signal_connect(state.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* s = static_cast<WindowState*>(data);
                     s->window = nullptr;
                     g_main_loop_quit(s->loop);
                   }), &state);

  // SIGTERM and SIGINT end the loop through the main context instead of killing the process, so
  // the window is still torn down below.
  const guint term = g_unix_signal_add(SIGTERM, on_stop_signal, &state);
  const guint interrupt = g_unix_signal_add(SIGINT, on_stop_signal, &state);

  const std::string start = std::string(kPrivateOrigin) + options.start_path;
  webkit_web_view_load_uri(view, start.c_str());
#if LUMRA_GTK4
  gtk_window_present(GTK_WINDOW(state.window));
#else
  gtk_widget_show_all(state.window);
#endif

  g_main_loop_run(state.loop);

  // The signal sources go first, then the window if it still exists (the loop was ended by a
  // signal), and last the loop itself.
  g_source_remove(term);
  g_source_remove(interrupt);
  if (state.window != nullptr) {
#if LUMRA_GTK4
    gtk_window_destroy(GTK_WINDOW(state.window));
#else
    gtk_widget_destroy(state.window);
#endif
  }
  g_main_loop_unref(state.loop);
  return {};
}

}  // namespace lumra::platform
