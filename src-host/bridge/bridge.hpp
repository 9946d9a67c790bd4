#pragma once
// The host side of the command bridge. A platform backend hands it each
// call's message text and delivers the reply; the bridge knows nothing of
// the transport. Its parts, one job a file: message.hpp reads a message,
// command_registry.hpp finds the command, arguments.hpp checks its
// arguments, admission.hpp counts the calls running, envelope.hpp and
// error_texts.hpp write the answer.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/arguments.hpp"
#include "bridge/command.hpp"
#include "bridge/envelope.hpp"
#include "bridge/error_texts.hpp"
#include "bridge/message.hpp"
#include "bridge/permissions.hpp"
#include "bridge/token.hpp"

namespace lumra::bridge {

class WorkerPool;

// Thread-safe: calls may arrive on any thread, and close() and
// wait_for_running() may be called while calls run.
class Bridge {
 public:
  // Called with the envelope text once the call is answered, on a worker
  // thread or on the calling thread; the platform moves it where it belongs.
  using Reply = std::function<void(std::string envelope)>;

  Bridge(PermissionSet permissions, std::vector<CommandGroup> groups, std::string token,
         std::shared_ptr<WorkerPool> workers);
  ~Bridge();

  // One call from the page: a JSON text {"token", "cmd", "args", "options"}.
  // Returns at once: the text goes to the worker pool, which reads, admits
  // and runs the call there, so that no message, however large, holds the
  // calling thread (the window's main thread) for longer than the hand-over.
  // Answered at once when the pool's queue is full (the too-many-calls-
  // waiting text) or the bridge is closed (kClosingRefusal).
  void handle(const Caller& caller, std::string message, Reply reply) const;

  // Admission and argument reading for an already parsed call; runs the
  // handler on the worker pool when admitted, or answers the
  // too-many-calls-waiting text when the pool's queue is full.
  void invoke(const Caller& caller, std::string_view name, const nlohmann::json& args, Reply reply) const;

  const std::string& token() const;

  // Shutting down, in this order, before the transport that delivers the
  // answers goes away:
  //   1. close(): every later call is answered at once with kClosingRefusal
  //      and never runs;
  //   2. wait_for_running(budget): returns once every call taken before
  //      close() has been answered (its reply has returned), or false when
  //      the budget runs out first. A handler past the budget still runs to
  //      its end on the worker pool; its answer goes to the reply as usual.
  void close();
  bool wait_for_running(std::chrono::milliseconds budget);

  // `hook` runs in close(), once, so that calls that wait for something
  // (a long poll, a long job) are answered or stopped before
  // wait_for_running() waits for them. Add hooks before the first call.
  void on_close(std::function<void()> hook);

  struct State;  // the bridge's own

 private:
  std::shared_ptr<State> state_;  // shared with the queued calls
  std::shared_ptr<WorkerPool> workers_;
  std::vector<std::function<void()>> close_hooks_;
};

}  // namespace lumra::bridge
