/*
 * Checks that the picture command group fetches an http address and answers its type and base64
 * body, refuses other schemes, and refuses every call once the fetcher is stopped. A local
 * loopback server on a free port serves the picture.
 */
#include "app/picture_commands.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

namespace lumra::app {
namespace {

using nlohmann::json;

// Blocks on a promise until the first command's callback fires, so the asynchronous start reads as
// one value: a success is parsed from its text, and a failure becomes an "error: " string.
json fetch(const bridge::CommandGroup& group, const std::string& url) {
  std::promise<json> answered;
  auto future = answered.get_future();
  group.commands.at(0).start({{"url", url}}, [&answered](bridge::CommandResult result) {
    answered.set_value(result ? json::parse(result.value().text) : json("error: " + result.error()));
  });
  return future.get();
}

TEST(PictureCommands, AnswersThePictureAsBase64AndRefusesOnceStopped) {
  httplib::Server server;
  server.Get("/a.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string("\x89PNG\x00\xff", 6), "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/a.png";

  PictureFetcher fetcher;
  const bridge::CommandGroup group = picture_commands(fetcher);
  ASSERT_EQ(group.name, "pictures");
  ASSERT_EQ(group.commands.at(0).name, "fetch");
  EXPECT_EQ(fetch(group, address), json({{"type", "image/png"}, {"data", "iVBORwD/"}}));
  EXPECT_EQ(fetch(group, "file:///etc/passwd"),
            json("error: cannot fetch the picture file:///etc/passwd: only http and https addresses are fetched"));
  fetcher.stop();
  // Once stopped, the fetcher refuses the call without running it.
  EXPECT_EQ(fetch(group, address), json("error: the application is closing: the call was not run"));

  server.stop();
  serving.join();
}

}  // namespace
}  // namespace lumra::app
