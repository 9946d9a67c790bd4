#pragma once
// The host side of the command bridge: admission, argument reading and
// dispatch to the worker pool. Knows nothing of the transport; a platform
// backend hands it each call's message text and delivers the reply.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command.hpp"
#include "bridge/permissions.hpp"

namespace lumra::bridge {

class WorkerPool;

// The answer envelope sent to the page: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.
std::string success_envelope(const JsonText& value);
std::string error_envelope(std::string_view error);

// Refuses JSON texts nested deeper than this before parsing them.
inline constexpr int kMaxJsonDepth = 256;
bool nesting_within(std::string_view json_text, int max_depth);

// Error texts of the bridge.
std::string acl_refusal(std::string_view name);
std::string command_not_found(std::string_view name);
std::string invalid_args(std::string_view argument, std::string_view command, std::string_view reason);
std::string missing_key(std::string_view command, std::string_view argument);
// The answer to a call that arrives once the bridge is closed.
inline constexpr std::string_view kClosingRefusal = "the application is closing: the call was not run";
std::string too_many_calls_waiting(std::size_t limit);

// Checks `args` against the handler's argument list; the error text on failure.
Result<void> read_args(const Command& command, const nlohmann::json& args);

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
  void handle(const Caller& caller, std::string_view message, Reply reply) const;

  // Admission and argument reading for an already parsed call; runs the
  // handler on the worker pool when admitted, or answers the
  // too-many-calls-waiting text when the pool's queue is full.
  void invoke(const Caller& caller, std::string_view name, const nlohmann::json& args, Reply reply) const;

  const std::string& token() const { return token_; }

  // Shutting down, in this order, before the transport that delivers the
  // answers goes away:
  //   1. close(): every later call is answered at once with kClosingRefusal
  //      and never runs;
  //   2. wait_for_running(budget): returns once every call admitted before
  //      close() has been answered (its reply has returned), or false when
  //      the budget runs out first. A handler past the budget still runs to
  //      its end on the worker pool; its answer goes to the reply as usual.
  void close();
  bool wait_for_running(std::chrono::milliseconds budget);

  // `hook` runs in close(), once, so that calls that wait for something
  // (a long poll, a long job) are answered or stopped before
  // wait_for_running() waits for them. Add hooks before the first call.
  void on_close(std::function<void()> hook);

 private:
  struct Admission;
  const Command* find(std::string_view group, std::string_view command) const;

  PermissionSet permissions_;
  std::map<std::string, std::map<std::string, Command, std::less<>>, std::less<>> groups_;
  std::string token_;
  std::shared_ptr<WorkerPool> workers_;
  std::shared_ptr<Admission> admission_;  // shared with the queued tasks
  std::vector<std::function<void()>> close_hooks_;
};

// A per-run secret for the bridge script, hex encoded.
std::string random_token();

}  // namespace lumra::bridge
