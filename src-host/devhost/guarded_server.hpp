#pragma once
// An HTTP server (cpp-httplib) that bounds how long a connection may take to
// send a request's line and headers. The library's read timeout applies to
// each read alone, so a peer sending a byte every few seconds could hold a
// worker thread as long as it liked, and a handful of such peers would hold
// them all. Here each connection has `head_budget` to deliver each request's
// head, counted from when the server starts waiting for it, and is closed
// when that runs out; the worker pool is also larger than the library's.
// A new connection that sends nothing gives its worker up as soon as another
// connection waits for one, so idle peers cannot starve others;
// a request's body has `body_budget` plus a second per MiB to arrive; and
// beyond kMaxWaitingConnections waiting for a worker, new ones are closed.
//
// Thread-safety: configure and start it from one thread, as any httplib
// server. close_after_answer() is called by a handler, on the worker thread
// serving the request.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace lumra::devhost {

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(std::chrono::milliseconds head_budget,
                         std::chrono::milliseconds body_budget = std::chrono::seconds(5));

  // The current request is answered with `response` without its body having
  // been read: the connection closes after the answer (and says so), so the
  // unread bytes are never taken for a next request.
  static void close_after_answer(httplib::Response& response);

 private:
  // Serves one connection: its requests in turn, each head within the budget.
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::milliseconds head_budget_;
  std::chrono::milliseconds body_budget_;
  // Connections accepted and not yet taken by a worker.
  std::atomic<std::size_t> waiting_{0};
};

}  // namespace lumra::devhost
