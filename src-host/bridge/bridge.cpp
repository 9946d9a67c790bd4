#include "bridge/bridge.hpp"

#include <atomic>
#include <exception>

#include "bridge/admission.hpp"
#include "bridge/command_registry.hpp"
#include "bridge/worker_pool.hpp"
#include "core/log.hpp"

namespace lumra::bridge {

using nlohmann::json;

// What the queued calls need, kept alive by them: the commands they run are
// the registry's.
struct Bridge::State {
  State(PermissionSet permissions_in, std::vector<CommandGroup> groups, std::string token_in)
      : permissions(std::move(permissions_in)), registry(std::move(groups)), token(std::move(token_in)) {}

  PermissionSet permissions;
  CommandRegistry registry;
  std::string token;
  Admission admission;
};

namespace {

using State = Bridge::State;

// The command `name` may run with `args`; the error text otherwise.
Result<const Command*> admit(const State& state, const Caller& caller, std::string_view name, const json& args) {
  if (!CommandRegistry::is_plugin_command(name)) return Error{command_not_found(name)};
  if (!state.permissions.admits(caller, name)) return Error{acl_refusal(name)};
  const Command* command = state.registry.find(name);
  if (command == nullptr) return Error{command_not_found(CommandRegistry::short_name(name))};
  if (auto read = read_args(*command, args); !read) return Error{read.error()};
  return command;
}

// Runs an admitted call on this worker thread. It is answered once: at the
// handler's return, or whenever a started command has its result; it counts
// as running until then.
void run(const std::shared_ptr<State>& state, const Command& command, const json& args, Bridge::Reply reply) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Answer answer = [reply = std::move(reply), state, answered](CommandResult result) {
    if (answered->exchange(true)) return;
    reply(result ? success_envelope(result.value()) : error_envelope(result.error()));
    state->admission.leave();
  };
  try {
    if (command.start) {
      command.start(args, answer);
    } else {
      answer(command.run(args));
    }
  } catch (const std::exception& e) {
    // Handlers do not throw; this keeps a slip from taking the host down.
    log::error(std::string("command handler failed: ") + e.what());
    answer(Error{std::string("internal error: ") + e.what()});
  }
}

}  // namespace

Bridge::Bridge(PermissionSet permissions, std::vector<CommandGroup> groups, std::string token,
               std::shared_ptr<WorkerPool> workers)
    : state_(std::make_shared<State>(std::move(permissions), std::move(groups), std::move(token))),
      workers_(std::move(workers)) {}

Bridge::~Bridge() = default;

const std::string& Bridge::token() const { return state_->token; }

void Bridge::close() {
  if (!state_->admission.close()) return;
  for (const auto& hook : close_hooks_) hook();
}

void Bridge::on_close(std::function<void()> hook) { close_hooks_.push_back(std::move(hook)); }

bool Bridge::wait_for_running(std::chrono::milliseconds budget) { return state_->admission.wait_until_answered(budget); }

void Bridge::handle(const Caller& caller, std::string message, Reply reply) const {
  if (!state_->admission.enter()) {
    reply(error_envelope(kClosingRefusal));
    return;
  }
  // Kept to answer the call when no worker slot is free for it.
  const Reply refuse = reply;
  const bool queued = workers_->try_post([state = state_, caller, message = std::move(message), reply = std::move(reply)]() mutable {
    auto call = read_message(message, state->token);
    std::string().swap(message);  // the text is not needed once read
    auto command = call ? admit(*state, caller, call->command, call->args) : Result<const Command*>(Error{call.error()});
    if (!command) {
      reply(error_envelope(command.error()));
      state->admission.leave();
      return;
    }
    run(state, *command.value(), call->args, std::move(reply));
  });
  if (!queued) {
    state_->admission.leave();
    refuse(error_envelope(too_many_calls_waiting(workers_->max_waiting())));
  }
}

void Bridge::invoke(const Caller& caller, std::string_view name, const json& args, Reply reply) const {
  auto command = admit(*state_, caller, name, args);
  if (!command) {
    reply(error_envelope(command.error()));
    return;
  }
  if (!state_->admission.enter()) {
    reply(error_envelope(kClosingRefusal));
    return;
  }
  const Reply refuse = reply;
  const bool queued = workers_->try_post([state = state_, command = command.value(), args, reply = std::move(reply)]() mutable {
    run(state, *command, args, std::move(reply));
  });
  if (!queued) {
    state_->admission.leave();
    refuse(error_envelope(too_many_calls_waiting(workers_->max_waiting())));
  }
}

}  // namespace lumra::bridge
