#include "bridge/bridge.hpp"

#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <random>

#include "bridge/worker_pool.hpp"
#include "core/log.hpp"

namespace lumra::bridge {
namespace {

using nlohmann::json;

constexpr std::string_view kPluginPrefix = "plugin:";

std::string describe_unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: {
      std::string text = value.dump();
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case json::value_t::string: return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

}  // namespace

std::string success_envelope(const JsonText& value) {
  std::string out;
  out.reserve(value.text.size() + 20);
  out += R"({"ok":true,"value":)";
  out += value.text;
  out += '}';
  return out;
}

std::string error_envelope(std::string_view error) {
  json envelope = {{"ok", false}, {"error", std::string(error)}};
  return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool nesting_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::string acl_refusal(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string invalid_args(std::string_view argument, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string too_many_calls_waiting(std::size_t limit) {
  return "call refused: " + std::to_string(limit) + " calls are already waiting; call again once some are answered";
}

std::string missing_key(std::string_view command, std::string_view argument) {
  return "command " + std::string(command) + " missing required key " + std::string(argument);
}

Result<void> read_args(const Command& command, const json& args) {
  for (const ArgSpec& spec : command.args) {
    const auto found = args.is_object() ? args.find(spec.name) : args.end();
    const bool present = args.is_object() && found != args.end();
    if (!args.is_object()) {
      return Error{invalid_args(spec.name, command.name, invalid_type(args, "a map of arguments"))};
    }
    switch (spec.kind) {
      case ArgKind::Text:
        if (!present) return Error{invalid_args(spec.name, command.name, missing_key(command.name, spec.name))};
        if (!found->is_string()) return Error{invalid_args(spec.name, command.name, invalid_type(*found, "a string"))};
        break;
      case ArgKind::OptionalText:
        if (present && !found->is_null() && !found->is_string()) {
          return Error{invalid_args(spec.name, command.name, invalid_type(*found, "a string"))};
        }
        break;
      case ArgKind::OptionalCount:
        if (present && !found->is_null() && !found->is_number_unsigned() &&
            !(found->is_number_integer() && found->get<std::int64_t>() >= 0)) {
          return Error{invalid_args(spec.name, command.name, invalid_type(*found, "a whole number from 0 up"))};
        }
        break;
      case ArgKind::List:
        if (!present) return Error{invalid_args(spec.name, command.name, missing_key(command.name, spec.name))};
        if (!found->is_array()) {
          return Error{invalid_args(spec.name, command.name, invalid_type(*found, "a sequence"))};
        }
        break;
    }
  }
  return {};
}

// Whether calls are still taken, and how many taken calls are not answered yet.
struct Bridge::Admission {
  std::mutex mutex;
  std::condition_variable answered;
  bool closed = false;
  std::size_t running = 0;

  bool enter() {
    std::lock_guard lock(mutex);
    if (closed) return false;
    ++running;
    return true;
  }
  void leave() {
    std::lock_guard lock(mutex);
    if (--running == 0) answered.notify_all();
  }
};

Bridge::Bridge(PermissionSet permissions, std::vector<CommandGroup> groups, std::string token,
               std::shared_ptr<WorkerPool> workers)
    : permissions_(std::move(permissions)),
      token_(std::move(token)),
      workers_(std::move(workers)),
      admission_(std::make_shared<Admission>()) {
  for (CommandGroup& group : groups) {
    auto& commands = groups_[group.name];
    for (Command& command : group.commands) {
      std::string name = command.name;
      commands.insert_or_assign(std::move(name), std::move(command));
    }
  }
}

Bridge::~Bridge() = default;

void Bridge::close() {
  {
    std::lock_guard lock(admission_->mutex);
    if (admission_->closed) return;
    admission_->closed = true;
  }
  for (const auto& hook : close_hooks_) hook();
}

void Bridge::on_close(std::function<void()> hook) { close_hooks_.push_back(std::move(hook)); }

bool Bridge::wait_for_running(std::chrono::milliseconds budget) {
  std::unique_lock lock(admission_->mutex);
  return admission_->answered.wait_for(lock, budget, [this] { return admission_->running == 0; });
}

const Command* Bridge::find(std::string_view group, std::string_view command) const {
  const auto g = groups_.find(group);
  if (g == groups_.end()) return nullptr;
  const auto c = g->second.find(command);
  return c == g->second.end() ? nullptr : &c->second;
}

void Bridge::handle(const Caller& caller, std::string_view message, Reply reply) const {
  if (!nesting_within(message, kMaxJsonDepth)) {
    reply(error_envelope("invalid bridge message: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"));
    return;
  }
  json call = json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (call.is_discarded() || !call.is_object()) {
    reply(error_envelope("invalid bridge message: not a JSON object"));
    return;
  }
  const auto token = call.find("token");
  if (token == call.end() || !token->is_string() || token->get_ref<const std::string&>() != token_) {
    reply(error_envelope("bridge call refused: it does not come from the application's document"));
    return;
  }
  const auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) {
    reply(error_envelope("invalid bridge message: the command name must be a string"));
    return;
  }
  json args = json::object();
  if (const auto a = call.find("args"); a != call.end() && !a->is_null()) args = std::move(*a);
  invoke(caller, cmd->get_ref<const std::string&>(), args, std::move(reply));
}

void Bridge::invoke(const Caller& caller, std::string_view name, const json& args, Reply reply) const {
  if (!name.starts_with(kPluginPrefix)) {
    // The application defines no commands of its own.
    reply(error_envelope(command_not_found(name)));
    return;
  }
  if (!permissions_.admits(caller, name)) {
    reply(error_envelope(acl_refusal(name)));
    return;
  }
  const std::string_view rest = name.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  const std::string_view group = rest.substr(0, bar);
  const std::string_view short_name = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  const Command* command = find(group, short_name);
  if (command == nullptr) {
    reply(error_envelope(command_not_found(short_name)));
    return;
  }
  if (auto read = read_args(*command, args); !read) {
    reply(error_envelope(read.error()));
    return;
  }
  if (!admission_->enter()) {
    reply(error_envelope(kClosingRefusal));
    return;
  }
  // Kept to answer the call when no worker slot is free for it.
  const Reply refuse = reply;
  const bool queued = workers_->try_post([command, args, reply = std::move(reply), admission = admission_]() mutable {
    // Answered once: at the handler's return, or whenever a started command
    // has its result. The call counts as running until then.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Answer answer = [reply = std::move(reply), admission, answered](CommandResult result) {
      if (answered->exchange(true)) return;
      reply(result ? success_envelope(result.value()) : error_envelope(result.error()));
      admission->leave();
    };
    try {
      if (command->start) {
        command->start(args, answer);
      } else {
        answer(command->run(args));
      }
    } catch (const std::exception& e) {
      // Handlers do not throw; this keeps a slip from taking the host down.
      log::error(std::string("command handler failed: ") + e.what());
      answer(Error{std::string("internal error: ") + e.what()});
    }
  });
  if (!queued) {
    admission_->leave();
    refuse(error_envelope(too_many_calls_waiting(workers_->max_waiting())));
  }
}

std::string random_token() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string hex;
  hex.reserve(bytes.size() * 2);
  char pair[3];
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  return hex;
}

}  // namespace lumra::bridge
