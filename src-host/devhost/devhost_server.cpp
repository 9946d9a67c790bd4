#include "devhost/devhost_server.hpp"

#include <httplib.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "assets/asset_lookup.hpp"
#include "assets/security_policy.hpp"
#include "bridge/bridge_script.hpp"
#include "devhost/guarded_server.hpp"

namespace lumra::devhost {
namespace {

// How long a connection may take to send a request's line and headers.
constexpr std::chrono::seconds kHeadBudget{5};

void refuse(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text, "text/plain; charset=utf-8");
}

// A fixed-length provider: the library would otherwise compress every body
// the browser accepts compressed, at its highest (slowest) level, on every
// request.
void send_uncompressed(httplib::Response& response, std::string text, const std::string& content_type) {
  auto body = std::make_shared<std::string>(std::move(text));
  response.set_content_provider(body->size(), content_type.c_str(),
                                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                  return true;
                                });
}

}  // namespace

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

void block_stop_signals() {
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

std::string inject_script(std::string_view html, std::string_view script, std::string_view nonce) {
  std::string tag = "<script nonce=\"" + std::string(nonce) + "\">" + std::string(script) + "</script>";
  std::string out(html);
  const auto head = out.find("<head>");
  const auto at = head == std::string::npos ? 0 : head + 6;
  out.insert(at, tag);
  return out;
}

Result<void> serve(int port, bridge::Bridge& bridge, std::span<const assets::Asset> assets) {
  GuardedServer server(kHeadBudget);
  server.set_payload_max_length(kMaxRequestBody);
  // Small answers on a kept-alive connection would otherwise wait for the
  // peer's delayed acknowledgement (about 40 ms each).
  server.set_tcp_nodelay(true);
  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return Error{"error while running the event loop: cannot listen on 127.0.0.1:" + std::to_string(port)};
  const std::string host = "127.0.0.1:" + std::to_string(bound);
  const std::string origin = "http://" + host;

  const std::string transport =
      "(() => { const send = window.fetch.bind(window); return (text) => send(\"" + std::string(kInvokePath) +
      "\", { method: \"POST\", cache: \"no-store\", headers: { \"Content-Type\": \"application/json\", \"" +
      std::string(kTokenHeader) + "\": \"" + bridge.token() + "\" }, body: text }).then((r) => r.text()); })()";
  const std::string script = bridge::bridge_script(transport, bridge.token());

  // Every request's head is checked before its body is read.
  const Expectations expected{host, origin, bridge.token()};
  server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    std::vector<Header> headers;
    headers.reserve(request.headers.size());
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    const auto refusal = check_request({request.method, request.target, request.path, headers}, expected);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    // Its body, if any, stays unread: the connection ends with this answer.
    GuardedServer::close_after_answer(response);
    refuse(response, refusal->status, refusal->text);
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Post(std::string(kInvokePath), [&](const httplib::Request& request, httplib::Response& response) {
    std::promise<std::string> answered;
    auto answer = answered.get_future();
    bridge.handle({"main", true}, request.body,
                  [&answered](std::string envelope) { answered.set_value(std::move(envelope)); });
    response.set_header("Cache-Control", "no-store");
    send_uncompressed(response, answer.get(), "application/json");
  });

  server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    std::string_view path = request.target;
    if (const auto query = path.find_first_of("?#"); query != std::string_view::npos) path = path.substr(0, query);
    auto asset = assets::serve(assets, path);
    if (!asset) {
      refuse(response, 404, asset.error());
      return;
    }
    std::string nonce;
    if (asset->content_type == "text/html") {
      nonce = bridge::random_token().substr(0, 32);
      asset->body = inject_script(asset->body, script, nonce);
    }
    for (const auto& [name, value] : assets::security_headers(nonce)) response.set_header(name, value);
    response.set_header("Cache-Control", "no-store");
    send_uncompressed(response, std::move(asset->body), asset->content_type);
  });

  std::thread listener([&server] { server.listen_after_bind(); });
  // A stop before the listener runs would be lost and the join below would
  // never return: announce the origin only once it is serving.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::printf("%s/\n", origin.c_str());
  std::fflush(stdout);

  int received = 0;
  const sigset_t signals = stop_signals();
  sigwait(&signals, &received);
  // Calls that wait (a long poll, an import) are answered or cancelled first,
  // so that the server's handlers can end.
  bridge.close();
  (void)bridge.wait_for_running(std::chrono::seconds(5));
  server.stop();
  listener.join();
  return {};
}

}  // namespace lumra::devhost
