/*
 * Hooks a decide-policy handler onto the view: response decisions keep the engine's default, and
 * navigation or new-window requests are judged by classify_navigation against the private origin.
 * Only an allowed navigation in the view itself is used; an address to open externally goes to the
 * default application when a user gesture caused it, and every other request is ignored and
 * logged.
 */
#include "platform/webkitgtk/navigation_policy.hpp"

#include <string>

#include "core/log.hpp"
#include "platform/main_window.hpp"
#include "platform/navigation.hpp"

namespace lumra::platform::webkitgtk {
namespace {

void open_externally(const char* uri) {
  ErrorSlot error;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, error.out())) {
    log::error(std::string("could not open ") + uri + " in the default application: " + error.message());
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the engine's default
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const Navigation verdict = classify_navigation(uri != nullptr ? uri : "", kPrivateOrigin);
  // A new-window request is ignored even when allowed, so the page never gets a second view.
  if (verdict == Navigation::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Without a gesture, a script cannot open external applications by itself.
  if (verdict == Navigation::OpenExternally && webkit_navigation_action_is_user_gesture(action)) {
    open_externally(uri);
  } else {
    log::debug(std::string("navigation refused: ") + (uri != nullptr ? uri : ""));
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void apply_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace lumra::platform::webkitgtk
