#include "bridge/event_hub.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/worker_pool.hpp"

namespace lumra::bridge {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// `plugin:events|next` through a real bridge, as the page calls it.
class EventHubTest : public ::testing::Test {
 protected:
  EventHubTest()
      : hub_(std::make_shared<EventHub>(300ms)),
        workers_(std::make_shared<WorkerPool>(1)),
        bridge_(permissions(), {event_commands(*hub_)}, "secret", workers_) {
    bridge_.on_close([hub = hub_] { hub->close(); });
  }

  static PermissionSet permissions() {
    PermissionSet set;
    set.window_label = "main";
    set.commands = {"plugin:events|next"};
    return set;
  }

  // The call's answer, once it comes.
  std::future<json> next(const json& args) {
    auto answered = std::make_shared<std::promise<json>>();
    auto answer = answered->get_future();
    bridge_.handle({"main", true}, json{{"token", "secret"}, {"cmd", "plugin:events|next"}, {"args", args}}.dump(),
                   [answered](std::string envelope) { answered->set_value(json::parse(envelope)); });
    return answer;
  }

  std::shared_ptr<EventHub> hub_;
  std::shared_ptr<WorkerPool> workers_;
  Bridge bridge_;
};

TEST_F(EventHubTest, AnswersNewerEventsAtOnceAndWaitsForTheNextOtherwise) {
  // Without `after`: where the numbering is, at once.
  EXPECT_EQ(next(json::object()).get()["value"], (json{{"events", json::array()}, {"last", 0}, {"missed", false}}));
  hub_->publish("library-progress", {{"done", 1}});
  hub_->publish("library-progress", {{"done", 2}});
  const json both = next({{"after", 0}}).get()["value"];
  EXPECT_EQ(both["last"], 2);
  ASSERT_EQ(both["events"].size(), 2u);
  EXPECT_EQ(both["events"][1], (json{{"seq", 2}, {"kind", "library-progress"}, {"data", {{"done", 2}}}}));

  // Nothing newer: the poll waits, and the next event answers it.
  auto waiting = next({{"after", 2}});
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  hub_->publish("notes-changed", {{"id", 7}});
  const json third = waiting.get()["value"];
  ASSERT_EQ(third["events"].size(), 1u);
  EXPECT_EQ(third["events"][0]["kind"], "notes-changed");

  // Nothing within the wait: an empty answer, so the page polls again.
  auto idle = next({{"after", 3}});
  EXPECT_EQ(idle.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(idle.get()["value"]["events"], json::array());
}

TEST_F(EventHubTest, APageThatFellBehindLearnsItMissedSome) {
  for (std::size_t i = 0; i < kMaxKeptEvents + 10; ++i) hub_->publish("tick", i);
  const json behind = next({{"after", 1}}).get()["value"];
  EXPECT_TRUE(behind["missed"]);
  EXPECT_EQ(behind["events"].size(), kMaxKeptEvents);
  EXPECT_EQ(behind["events"][0]["seq"], 11);
  // A number from before a restart of the host starts again from now.
  EXPECT_EQ(next({{"after", 100000}}).get()["value"]["events"], json::array());
  EXPECT_NE(next({{"after", -1}}).get()["error"], nullptr);
}

TEST(EventHubShutdown, ClosingAnswersWaitingPollsAtOnce) {
  // Polls would otherwise wait an hour: the bridge's wait for its calls ends
  // only because closing answered them.
  auto hub = std::make_shared<EventHub>(std::chrono::hours(1));
  auto workers = std::make_shared<WorkerPool>(1);
  PermissionSet permissions;
  permissions.window_label = "main";
  permissions.commands = {"plugin:events|next"};
  Bridge bridge(permissions, {event_commands(*hub)}, "secret", workers);
  bridge.on_close([hub] { hub->close(); });
  std::promise<std::string> answered;
  bridge.handle({"main", true}, R"({"token":"secret","cmd":"plugin:events|next","args":{"after":0}})",
                [&answered](std::string envelope) { answered.set_value(std::move(envelope)); });
  EXPECT_FALSE(bridge.wait_for_running(50ms));
  bridge.close();
  EXPECT_TRUE(bridge.wait_for_running(5s));
  EXPECT_EQ(json::parse(answered.get_future().get())["value"]["events"], json::array());
}

}  // namespace
}  // namespace lumra::bridge
