#pragma once
// Carries bridge calls between the view and the bridge: puts the bridge
// script in every document of the private origin, takes each call from the
// script message handler, and hands its answer back to the main thread.
//
// Main thread only. The one exception is the answer callback the bridge
// calls on a worker thread: it only queues the envelope text on the main
// context (g_idle_add_full) and touches no GTK, WebKit or JavaScriptCore
// object; the reply objects stay on the main thread, looked up by call id.
//
// Shutdown (shut_down(), called on the main thread after the main loop
// returned and before the view is destroyed), in this order:
//   1. the bridge stops admitting calls: later ones are refused at once;
//   2. it waits, up to the budget, for the calls it already admitted;
//   3. the answer queue closes: an answer that comes later (a handler past
//      the budget) is dropped on its worker thread;
//   4. the answers already queued are delivered, on the main thread, to the
//      view, which still exists;
//   5. the calls left unanswered are released without an answer.
// A call answered to the page has finished its work; one past the budget
// still finishes on the worker pool, which the host joins before it closes
// the databases.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "bridge/bridge.hpp"
#include "core/result.hpp"
#include "platform/webkitgtk/gtk_compat.hpp"

namespace lumra::platform::webkitgtk {

class BridgeTransport {
 public:
  // Adds the bridge script and the message handler to the view's content
  // manager. `bridge` must outlive the transport.
  static Result<std::unique_ptr<BridgeTransport>> attach(bridge::Bridge& bridge, std::string window_label,
                                                         WebKitUserContentManager* content, WebKitWebView* view);
  ~BridgeTransport();  // shuts down first if that was not done
  BridgeTransport(const BridgeTransport&) = delete;
  BridgeTransport& operator=(const BridgeTransport&) = delete;

  void shut_down(std::chrono::milliseconds budget);

 private:
  struct Inbox;
  struct Answer;
  struct PendingCall {
    WebKitScriptMessageReply* reply;
    JSCContext* context;  // the calling document's script context
  };

  BridgeTransport(bridge::Bridge& bridge, std::string window_label, WebKitUserContentManager* content,
                  WebKitWebView* view);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void take_call(JSCValue* value, WebKitScriptMessageReply* reply);
  static gboolean deliver_queued(gpointer answer);
  void deliver(std::uint64_t id, const std::string& envelope);
  static void release(const PendingCall& call);

  bridge::Bridge& bridge_;
  const std::string window_label_;
  WebKitUserContentManager* content_;
  WebKitWebView* view_;
  std::shared_ptr<Inbox> inbox_;  // shared with the answer callbacks
  std::map<std::uint64_t, PendingCall> calls_;
  std::uint64_t next_id_ = 0;
  bool shut_down_ = false;
};

}  // namespace lumra::platform::webkitgtk
