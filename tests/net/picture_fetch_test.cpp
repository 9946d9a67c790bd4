/*
 * Checks the picture fetcher end to end. It first tests the address parser and the redirect
 * resolver on their own, then runs fetch_picture against two local servers on test threads.
 * PictureServer answers real HTTP with one route per way a fetch can end. TricklingServer uses raw
 * sockets to hold an answer open for ever. Each fetch runs under a PictureLimits value whose byte,
 * time and redirect bounds decide which error must come back, and an atomic stop flag passed by
 * pointer must end a fetch early.
 */
#include "net/picture_fetch.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "net/web_address.hpp"

namespace lumra::net {
namespace {

// Parsing lower-cases the scheme and host, drops the fragment, turns an empty path into "/" and
// leaves https's default port 443 out of the text. Expected values are prefixes, so error cases
// name only the start of the message.
TEST(WebAddress, KeepsHttpAndHttpsAndRefusesTheRest) {
  struct Case {
    std::string address;
    std::string parsed;  // origin + target, or "error: ..." start
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/x.png?a=1#frag", "http://127.0.0.1:8080/x.png?a=1"},
      {"HTTPS://Example.COM/a", "https://example.com/a"},
      {"https://example.com:443", "https://example.com/"},
      {"http://[::1]:81/p", "http://[::1]:81/p"},
      {"http://example.com?q", "http://example.com/?q"},
      {"ftp://example.com/x.png", "error: only http and https"},
      {"file:///etc/passwd", "error: only http and https"},
      {"javascript:alert(1)", "error: only http and https"},
      {"data:image/png;base64,AAAA", "error: only http and https"},
      {"/relative.png", "error: only http and https"},
      {"http:/example.com/x", "error: the address names no host"},
      {"http:///x", "error: the address names no host"},
      {"http://user:pw@example.com/x", "error: the address holds a user name"},
      {"http://example.com:0/x", "error: the address's port"},
      {"http://example.com:99999/x", "error: the address's port"},
      {"http://exa mple.com/x", "error: the address holds spaces"},
      {"http://example.com/\n", "error: the address holds spaces"},
      {"http://ex%61mple.com/", "error: the address's host holds"},
      {"http://[::1/", "error: the address's host is not a valid IPv6"},
      {"http://example.com/" + std::string(kMaxAddressLength, 'a'), "error: the address is longer"},
  };
  for (const auto& [address, expected] : cases) {
    const auto parsed = parse_web_address(address);
    // A failure is put in the same "error: " form the table uses, so one prefix check covers both
    // outcomes.
    const std::string got = parsed ? parsed->text() : "error: " + parsed.error();
    EXPECT_TRUE(got.starts_with(expected)) << address << " gave " << got;
  }
}

// Redirects resolve against a base with a non-default port and a query. A "//" target keeps only
// the base's scheme. A "/" target keeps scheme, host and port. A bare name replaces the last
// segment, so b.png under /a/ becomes /a/c.png. The base's query never carries over, and a
// redirect may change the scheme but is still held to http and https.
TEST(WebAddress, RedirectsResolveAgainstTheirBase) {
  const auto base = parse_web_address("https://example.com:8443/a/b.png?x=1");
  ASSERT_TRUE(base);
  const std::pair<std::string, std::string> cases[] = {
      {"http://other.example/c.png", "http://other.example/c.png"},
      {"//cdn.example/c.png", "https://cdn.example/c.png"},
      {"/c.png", "https://example.com:8443/c.png"},
      {"c.png", "https://example.com:8443/a/c.png"},
      {"ftp://example.com/c.png", "error: only http and https"},
      {"file:/etc/passwd", "error: only http and https"},
  };
  for (const auto& [location, expected] : cases) {
    const auto resolved = resolve_location(base.value(), location);
    const std::string got = resolved ? resolved->text() : "error: " + resolved.error();
    EXPECT_TRUE(got.starts_with(expected)) << location << " gave " << got;
  }
}

// A server on 127.0.0.1 with one route per way a fetch can end.
class PictureServer {
 public:
  PictureServer() {
    server_.Get("/ok.png", [](const httplib::Request&, httplib::Response& res) {
      // Eight fixed bytes, compared byte for byte after the case table in the fetch test.
      res.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    });
    server_.Get("/badge.svg", [](const httplib::Request&, httplib::Response& res) {
      // The type is mixed-case and carries a parameter, so the fetch test sees it come back
      // lower-cased and bare, as image/svg+xml.
      res.set_content("<svg xmlns='http://www.w3.org/2000/svg'/>", "Image/SVG+XML; charset=utf-8");
    });
    server_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>not a picture</html>", "text/html");
    });
    server_.Get("/odd-type", [](const httplib::Request&, httplib::Response& res) {
      // 0xFF alone is not valid UTF-8, so the error text cannot simply copy it.
      res.set_content("bytes", "image/p\xffng");
    });
    server_.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("bytes", "application/octet-stream");
    });
    server_.Get("/big.png", [](const httplib::Request&, httplib::Response& res) {
      // 4096 bytes, twice the 2048-byte limit the fetch test sets.
      res.set_content(std::string(4096, 'x'), "image/png");
    });
    server_.Get("/endless.png", [](const httplib::Request&, httplib::Response& res) {
      // No length given: the limit must hold while the body arrives.
      res.set_chunked_content_provider("image/png", [](std::size_t, httplib::DataSink& sink) {
        // Each call sends 1 KiB and never calls done(). The third chunk (3072 bytes in all) is the
        // first to pass the 2048-byte limit, so the fetch must stop on size.
        const std::string chunk(1024, 'x');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    server_.Get("/slow.png", [](const httplib::Request&, httplib::Response& res) {
      // Each call sleeps 400 ms and writes one byte until more than 64 bytes have gone out, so the
      // answer takes 65 × 400 ms = 26 s. No single wait is long, yet the whole overruns the 1 s
      // limit.
      res.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset > 64) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return sink.write("x", 1);
      });
    });
    server_.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) {
      // The expected error names the 404 status, not the body or its text/plain type.
      res.status = 404;
      res.set_content("gone", "text/plain");
    });
    server_.Get("/to-ok", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok.png"); });
    server_.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1/ok.png");
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });
    // Redirects to itself, so only max_redirects ends the chain; with a limit of 3 the error reads
    // "more than 3 redirects".
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // Binding first gets a free port from the system before the listening thread starts, so at()
    // can build addresses at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, hence its own thread. The constructor then waits in 5 ms steps
    // until the server runs, so no fetch is sent before it can answer.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // stop() must come before join(): the thread stays in listen_after_bind until the server is
  // stopped, so joining first would never return.
  ~PictureServer() {
    server_.stop();
    thread_.join();
  }
  std::string at(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Every route runs under one set of limits: 2048 bytes (reported as 2 KiB), 1 s in all and 3
// redirects. Successes are written as "type:" plus the type so they share the expected column with
// errors. Every failure must also begin with the fixed prefix and the fetched address.
TEST(PictureFetch, AnswersPicturesOnlyWithinItsBounds) {
  PictureServer server;
  PictureLimits limits;
  limits.max_bytes = 2048;
  limits.total_time = std::chrono::seconds(1);
  limits.max_redirects = 3;
  struct Case {
    std::string path;
    std::string expected;  // "type:..." or the end of the error text
  };
  const Case cases[] = {
      {"/ok.png", "type:image/png"},
      {"/badge.svg", "type:image/svg+xml"},
      {"/to-ok", "type:image/png"},
      {"/page", "the answer is not a picture (its type is text/html)"},
      {"/bytes", "the answer is not a picture (its type is application/octet-stream)"},
      // A byte that is not UTF-8 reaches the text as U+FFFD, as the page
      // would see it in any case.
      {"/odd-type", "the answer is not a picture (its type is image/p\xef\xbf\xbdng)"},
      {"/big.png", "the picture is larger than 2 KiB"},
      {"/endless.png", "the picture is larger than 2 KiB"},
      {"/slow.png", "it took longer than 1 s"},
      {"/missing.png", "the server answered 404 Not Found"},
      {"/to-ftp", "it redirects to an address that is not fetched: only http and https addresses are fetched"},
      {"/to-file", "it redirects to an address that is not fetched: only http and https addresses are fetched"},
      {"/loop", "more than 3 redirects"},
  };
  for (const auto& [path, expected] : cases) {
    const auto picture = fetch_picture(server.at(path), limits);
    const std::string got = picture ? "type:" + picture->type : picture.error();
    EXPECT_TRUE(got.ends_with(expected)) << path << " gave " << got;
    if (!picture) {
      EXPECT_TRUE(got.starts_with("cannot fetch the picture http://127.0.0.1:")) << got;
    }
  }
  // A second fetch checks the bytes themselves, not only the type.
  const auto picture = fetch_picture(server.at("/ok.png"), limits);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->bytes, std::string("\x89PNG\r\n\x1a\n", 8));
}

// A server that sends its status line, then one byte of a header every
// 200 ms for ever: each read is in time, the whole never ends.
class TricklingServer {
 public:
  // Binds loopback with port 0, left zero by the value-initialised sockaddr, then reads back the
  // port the system picked through getsockname.
  TricklingServer() {
    listening_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof bound;
    ::bind(listening_, reinterpret_cast<sockaddr*>(&bound), sizeof bound);
    ::getsockname(listening_, reinterpret_cast<sockaddr*>(&bound), &size);
    ::listen(listening_, 4);
    port_ = ntohs(bound.sin_port);
    // Accepts one connection and sends 25 bytes: the 17-byte status line plus "X-Slow: ", a header
    // value that never gets its line break. MSG_NOSIGNAL turns a closed client into a failed send,
    // which ends the loop, instead of a SIGPIPE.
    thread_ = std::thread([this] {
      const int connection = ::accept(listening_, nullptr, nullptr);
      if (connection < 0) return;
      ::send(connection, "HTTP/1.1 200 OK\r\nX-Slow: ", 25, MSG_NOSIGNAL);
      while (!done_ && ::send(connection, "x", 1, MSG_NOSIGNAL) == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      ::close(connection);
    });
  }
  // done_ is set first, so a running send loop quits within one 200 ms step. Shutting down the
  // listening socket ends an accept still waiting, and the thread returns on its negative result;
  // only then can join return.
  ~TricklingServer() {
    done_ = true;
    ::shutdown(listening_, SHUT_RDWR);
    ::close(listening_);
    thread_.join();
  }
  std::string at(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int listening_ = -1;
  int port_ = 0;
  // Atomic because the destructor writes it while the serving thread reads it.
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// A header byte arrives every 200 ms, so no read waits long and the first fetch must end by
// total_time (1 s) alone. The second raises total_time to 60 s, so only the stop flag, set from
// another thread after 300 ms, can end it.
TEST(PictureFetch, EndsAtItsTimeOrWhenStoppedWhileTheServerTricklesItsHeaders) {
  PictureLimits limits;
  limits.total_time = std::chrono::seconds(1);
  {
    TricklingServer server;
    const auto slow = fetch_picture(server.at("/x.png"), limits);
    ASSERT_FALSE(slow);
    EXPECT_TRUE(slow.error().ends_with("it took longer than 1 s")) << slow.error();
  }
  limits.total_time = std::chrono::seconds(60);
  TricklingServer server;
  std::atomic<bool> stop = false;
  std::thread stopping([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto stopped = fetch_picture(server.at("/x.png"), limits, &stop);
  stopping.join();
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().ends_with("the application is closing")) << stopped.error();
}

// A closed port must give "could not be reached" within the 1 s connect_timeout. A file address
// must fail with the full fixed text. A stop flag already set must refuse even a route that would
// succeed.
TEST(PictureFetch, SaysWhyWhenNothingAnswersOrTheAddressIsRefused) {
  PictureLimits limits;
  limits.connect_timeout = std::chrono::seconds(1);
  // A port nothing listens on: bound, then closed again.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof bound;
  // Port 0 lets the system pick a free port, and closing the socket right after leaves that port
  // with no listener.
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &size), 0);
  ::close(probe);
  const int port = ntohs(bound.sin_port);
  const auto refused = fetch_picture("http://127.0.0.1:" + std::to_string(port) + "/x.png", limits);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().ends_with("the server could not be reached")) << refused.error();

  const auto not_web = fetch_picture("file:///etc/passwd", limits);
  ASSERT_FALSE(not_web);
  // The full text is compared, so the prefix must quote the address exactly as given.
  EXPECT_EQ(not_web.error(), "cannot fetch the picture file:///etc/passwd: only http and https addresses are fetched");

  // stop is true before the call, so the fetch ends as closing although /ok.png would answer.
  std::atomic<bool> stop = true;
  PictureServer server;
  const auto closing = fetch_picture(server.at("/ok.png"), limits, &stop);
  ASSERT_FALSE(closing);
  EXPECT_TRUE(closing.error().ends_with("the application is closing")) << closing.error();
}

}  // namespace
}  // namespace lumra::net
