// One page message per input through the bridge: nesting check, envelope,
// token, admission and argument reading, then a handler that echoes its
// arguments. Every message gets exactly one answer, and it is an envelope.

#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/bridge.hpp"
#include "bridge/worker_pool.hpp"

namespace {

using namespace lumra::bridge;

CommandResult echo(const nlohmann::json& args) { return JsonText{args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}; }

Bridge& the_bridge() {
  static auto workers = std::make_shared<WorkerPool>(1);
  static Bridge bridge(
      PermissionSet{"main", {"plugin:sql|load", "plugin:sql|execute", "plugin:sql|close"}},
      {CommandGroup{"sql",
                    {Command{"load", {{"db", ArgKind::Text}}, echo},
                     Command{"execute", {{"db", ArgKind::Text}, {"query", ArgKind::Text}, {"values", ArgKind::List}}, echo},
                     Command{"select", {{"db", ArgKind::Text}, {"query", ArgKind::Text}, {"values", ArgKind::List}}, echo},
                     Command{"close", {{"db", ArgKind::OptionalText}}, echo}}}},
      "t0ken", workers);
  return bridge;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  std::promise<std::string> answered;
  auto answer = answered.get_future();
  the_bridge().handle({"main", true}, std::string(message), [&answered](std::string envelope) { answered.set_value(std::move(envelope)); });
  const auto envelope = nlohmann::json::parse(answer.get(), nullptr, /*allow_exceptions=*/false);
  if (!envelope.is_object() || !envelope.contains("ok") || !envelope["ok"].is_boolean()) std::abort();
  return 0;
}
