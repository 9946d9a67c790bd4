#include "devhost/guarded_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cerrno>
#include <optional>

namespace lumra::devhost {
namespace {

using Clock = std::chrono::steady_clock;

// Enough for a browser's six connections per page, several pages and a few
// slow peers at once.
constexpr std::size_t kWorkerThreads = 32;
// After a refusal, unread bytes the peer already sent are drained for a
// moment before the close, so that the close does not reset the connection
// and lose the answer on its way.
constexpr std::size_t kDrainLimit = 64 * 1024;
constexpr std::chrono::milliseconds kDrainTime{500};
// An idle connection looks this often whether another one waits for its worker.
constexpr std::chrono::milliseconds kIdleSlice{20};
constexpr std::chrono::milliseconds kFreshGrace{250};
// Connections waiting for a worker beyond this are closed at once.
constexpr std::size_t kMaxWaitingConnections = 512;
// A body may take the budget plus this long for each MiB.
constexpr std::chrono::milliseconds kBodyTimePerMiB{1000};

// The library's pool, counting the connections that wait for a worker.
class CountingPool : public httplib::TaskQueue {
 public:
  CountingPool(std::size_t threads, std::atomic<std::size_t>& waiting) : pool_(threads), waiting_(waiting) {}
  void enqueue(std::function<void()> task) override {
    ++waiting_;
    pool_.enqueue([this, task = std::move(task)] {
      --waiting_;
      task();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::atomic<std::size_t>& waiting_;
};

struct RequestState {
  bool close_after_answer = false;
};
thread_local RequestState* current = nullptr;

// Waits until `sock` can be read (or written) or `timeout` passes.
bool wait_for(int sock, short events, std::chrono::milliseconds timeout) {
  pollfd entry{sock, events, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, timeout.count())));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if ((peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
            : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length)) != 0) {
    return;
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// A buffered socket stream whose reads also stop at a deadline.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
      : sock_(sock), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  void set_deadline(std::optional<Clock::time_point> deadline) { deadline_ = deadline; }
  bool deadline_passed() const { return deadline_passed_; }

  bool buffered() const { return begin_ < end_; }
  bool is_readable() const override { return begin_ < end_ || wait_for(sock_, POLLIN, read_wait()); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, write_timeout_); }

  ssize_t read(char* ptr, std::size_t size) override {
    if (begin_ == end_) {
      if (!fill()) return -1;
    }
    const std::size_t n = std::min(size, end_ - begin_);
    std::copy_n(buffer_ + begin_, n, ptr);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
      sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  std::chrono::milliseconds read_wait() const {
    if (!deadline_) return read_timeout_;
    return std::min(read_timeout_, std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()));
  }

  bool fill() {
    if (!wait_for(sock_, POLLIN, read_wait())) {
      if (deadline_ && Clock::now() >= *deadline_) deadline_passed_ = true;
      return false;
    }
    ssize_t got;
    do {
      got = ::recv(sock_, buffer_, sizeof buffer_, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }

  int sock_;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds write_timeout_;
  std::optional<Clock::time_point> deadline_;
  bool deadline_passed_ = false;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

void drain_then_close(int sock) {
  ::shutdown(sock, SHUT_WR);
  const auto until = Clock::now() + kDrainTime;
  char sink[4096];
  for (std::size_t drained = 0; drained < kDrainLimit;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0 || !wait_for(sock, POLLIN, left)) break;
    const ssize_t got = ::recv(sock, sink, sizeof sink, 0);
    if (got <= 0) break;
    drained += static_cast<std::size_t>(got);
  }
  ::close(sock);
}

template <typename Rep, typename Period>
std::chrono::milliseconds millis(std::chrono::duration<Rep, Period> duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration);
}

// Waits for the first byte of the next request until `deadline`. When
// another connection waits for a worker, a new connection that has sent
// nothing gives its worker up after a grace for a request still on its
// way. A kept-alive one waits as before: its client may be sending the
// next request on it at that very moment, and would see it closed under it.
bool wait_for_request(int sock, const DeadlineStream& stream, Clock::time_point deadline, bool fresh,
                      const std::atomic<std::size_t>& waiting) {
  if (stream.buffered()) return true;
  const auto yield_after = Clock::now() + kFreshGrace;
  for (;;) {
    const auto left = millis(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (wait_for(sock, POLLIN, std::min(left, kIdleSlice))) return true;
    if (fresh && waiting.load() > 0 && Clock::now() >= yield_after) return false;
  }
}

// How long a body of `length` bytes may take to arrive.
std::chrono::milliseconds body_time(std::chrono::milliseconds budget, const httplib::Request& request) {
  const std::string declared = request.get_header_value("Content-Length");
  std::uint64_t length = 0;
  for (const char c : declared) {
    if (c < '0' || c > '9' || length > (std::uint64_t{1} << 40)) break;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return budget + kBodyTimePerMiB * static_cast<std::int64_t>(length >> 20);
}

}  // namespace

GuardedServer::GuardedServer(std::chrono::milliseconds head_budget, std::chrono::milliseconds body_budget)
    : head_budget_(head_budget), body_budget_(body_budget) {
  new_task_queue = [this] { return new CountingPool(kWorkerThreads, waiting_); };
}

void GuardedServer::close_after_answer(httplib::Response& response) {
  response.set_header("Connection", "close");
  if (current != nullptr) current->close_after_answer = true;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  DeadlineStream stream(sock, millis(std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_)),
                        millis(std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_)));
  bool served = true;
  bool refused = false;
  if (waiting_.load() > kMaxWaitingConnections) {
    ::close(sock);
    return false;
  }
  for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    // The wait for the next request and its head share one budget.
    const auto deadline = Clock::now() + head_budget_;
    stream.set_deadline(deadline);
    if (!wait_for_request(sock, stream, deadline, left == keep_alive_max_count_, waiting_)) break;
    RequestState state;
    current = &state;
    bool connection_closed = false;
    served = process_request(stream, left == 1, connection_closed, [this, &stream](httplib::Request& request) {
      stream.set_deadline(Clock::now() + body_time(body_budget_, request));
    });
    current = nullptr;
    refused = state.close_after_answer;
    if (!served || connection_closed || refused || stream.deadline_passed()) break;
  }
  if (refused) {
    drain_then_close(sock);
  } else {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
  return served;
}

}  // namespace lumra::devhost
