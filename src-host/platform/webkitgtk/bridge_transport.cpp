/*
 * Moves bridge calls between page scripts and the bridge. attach() injects the bridge script into
 * top frames of the private origin and listens for messages with replies on the handler. Each
 * message is recorded under a fresh id with its reply and script context, then handed to the
 * bridge, whose answer callback may run on any thread and only queues the envelope as an idle
 * source. On the main thread deliver() looks the id up, returns the envelope to the page and
 * releases the references. The shared Inbox lets shut_down() stop new queuing, drain what is
 * queued, then release the calls left unanswered.
 */
#include "platform/webkitgtk/bridge_transport.hpp"

#include <mutex>
#include <string_view>
#include <utility>

#include "bridge/bridge_script.hpp"
#include "core/log.hpp"
#include "platform/main_window.hpp"
#include "platform/webkitgtk/glib_handles.hpp"

namespace lumra::platform::webkitgtk {
namespace {

constexpr const char* kMessageHandler = "lumra";

}  // namespace

// The answers on their way to the main thread. `transport` stays valid while
// the inbox is open or answers are queued: shut_down() closes it and delivers
// every queued answer before the transport goes.
struct BridgeTransport::Inbox {
  std::mutex mutex;
  // Cleared by shut_down() under the mutex; an answer callback that finds it false drops its
  // envelope.
  bool open = true;
  // Counts idle sources added but not yet run; shut_down() iterates the main context until it
  // reaches zero.
  std::size_t queued = 0;
  BridgeTransport* transport;

  explicit Inbox(BridgeTransport* owner) : transport(owner) {}

  std::size_t waiting() {
    std::lock_guard lock(mutex);
    return queued;
  }
};

struct BridgeTransport::Answer {
  std::shared_ptr<Inbox> inbox;  // kept alive until delivery
  std::uint64_t id;
  std::string envelope;
};

Result<std::unique_ptr<BridgeTransport>> BridgeTransport::attach(bridge::Bridge& bridge, std::string window_label,
                                                                 WebKitUserContentManager* content,
                                                                 WebKitWebView* view) {
  std::unique_ptr<BridgeTransport> transport(new BridgeTransport(bridge, std::move(window_label), content, view));
  // The script captures the handler's postMessage at document start, before
  // any page script can replace it.
  const std::string channel =
      "(() => { const handler = window.webkit.messageHandlers.lumra; "
      "const send = handler.postMessage; return (text) => send.call(handler, text); })()";
  const std::string script_text = bridge::bridge_script(channel, bridge.token());
  // Injection is limited to URIs under the private origin.
  const std::string allowed = std::string(kPrivateOrigin) + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The signal detail restricts this handler to messages posted to the lumra handler, with this
  // transport as user data.
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_message), transport.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr)) {
    // Returning here destroys the transport, whose destructor runs shut_down() and so disconnects
    // the signal handler connected above.
    return Error{"Failed to setup app: the bridge's message handler could not be registered"};
  }
  return transport;
}

BridgeTransport::BridgeTransport(bridge::Bridge& bridge, std::string window_label, WebKitUserContentManager* content,
                                 WebKitWebView* view)
    : bridge_(bridge),
      window_label_(std::move(window_label)),
      content_(content),
      view_(view),
      inbox_(std::make_shared<Inbox>(this)) {}

BridgeTransport::~BridgeTransport() { shut_down(std::chrono::milliseconds(0)); }

gboolean BridgeTransport::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer self) {
  static_cast<BridgeTransport*>(self)->take_call(value, reply);
  // TRUE keeps the reply open; it is answered later by deliver() or released by shut_down().
  return TRUE;
}

void BridgeTransport::take_call(JSCValue* value, WebKitScriptMessageReply* reply) {
  const char* uri = webkit_web_view_get_uri(view_);
  bridge::Caller caller;
  caller.window_label = window_label_;
  // The origin must be followed by a slash, so a look-alike host such as the origin with extra
  // characters appended does not count as private.
  caller.private_origin = uri != nullptr && std::string_view(uri).starts_with(std::string(kPrivateOrigin) + "/");

  // The one copy of the text made here; reading it is the bridge's work, on
  // a worker thread.
  const CharsPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  // A message that is not a string is passed on as empty text.
  std::string message = text ? text.get() : "";

  const std::uint64_t id = next_id_++;
  // The reply and context are referenced so they outlive this handler until deliver() or
  // shut_down() releases them.
  calls_.emplace(id, PendingCall{webkit_script_message_reply_ref(reply),
                                 JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
  // The callback captures the inbox by shared_ptr, never the transport, so an answer arriving
  // after shutdown touches only the inbox.
  bridge_.handle(caller, std::move(message), [inbox = inbox_, id](std::string envelope) {
    // Any thread: queue the text for the main thread, or drop it once closed.
    std::lock_guard lock(inbox->mutex);
    if (!inbox->open) return;
    ++inbox->queued;
    // The destroy notify frees the Answer once the source has run or is removed without running.
    g_idle_add_full(G_PRIORITY_DEFAULT, deliver_queued, new Answer{inbox, id, std::move(envelope)},
                    [](gpointer answer) { delete static_cast<Answer*>(answer); });
  });
}

gboolean BridgeTransport::deliver_queued(gpointer data) {
  const auto* answer = static_cast<Answer*>(data);
  Inbox& inbox = *answer->inbox;
  // transport is still valid here, because shut_down() keeps iterating until queued drops to zero
  // before the transport can go.
  inbox.transport->deliver(answer->id, answer->envelope);
  std::lock_guard lock(inbox.mutex);
  --inbox.queued;
  return G_SOURCE_REMOVE;
}

void BridgeTransport::deliver(std::uint64_t id, const std::string& envelope) {
  const auto found = calls_.find(id);
  // An id already answered or released is ignored.
  if (found == calls_.end()) return;
  // Copied before the erase, which invalidates found.
  const PendingCall call = found->second;
  calls_.erase(found);
  const GObjectPtr<JSCValue> answer(jsc_value_new_string(call.context, envelope.c_str()));
  webkit_script_message_reply_return_value(call.reply, answer.get());
  release(call);
}

void BridgeTransport::release(const PendingCall& call) {
  webkit_script_message_reply_unref(call.reply);
  g_object_unref(call.context);
}

void BridgeTransport::shut_down(std::chrono::milliseconds budget) {
  if (shut_down_) return;
  shut_down_ = true;
  // Disconnecting on_message first means no new call reaches take_call during shutdown.
  g_signal_handlers_disconnect_by_data(content_, this);
  bridge_.close();
  // Calls still running past the budget will find the inbox closed below, so their answers never
  // reach the page.
  if (!bridge_.wait_for_running(budget)) {
    log::error("bridge calls were still running at shutdown; their answers are dropped");
  }
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->open = false;
  }
  // Only queued answers are left to come: each is a ready idle source.
  while (inbox_->waiting() > 0) g_main_context_iteration(nullptr, TRUE);
  // Each call left here had no answer queued in time; its reply and context are released without a
  // value.
  for (const auto& [id, call] : calls_) release(call);
  calls_.clear();
}

}  // namespace lumra::platform::webkitgtk
