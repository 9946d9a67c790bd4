#include "net/picture_fetch.hpp"

#include <httplib.h>

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/ascii.hpp"
#include "net/web_address.hpp"

namespace lumra::net {
namespace {

// The media type without its parameters, lower case.
std::string media_type(std::string_view header) {
  header = header.substr(0, header.find(';'));
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t')) header.remove_prefix(1);
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.remove_suffix(1);
  return ascii_lower(header);
}

// "image/" and a subtype of token characters ("png", "svg+xml").
bool is_picture_type(std::string_view type) {
  constexpr std::string_view prefix = "image/";
  if (!type.starts_with(prefix) || type.size() == prefix.size()) return false;
  for (char c : type.substr(prefix.size())) {
    const bool token = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_';
    if (!token) return false;
  }
  return true;
}

std::string size_text(std::size_t bytes) {
  return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MiB" : std::to_string(bytes / 1024) + " KiB";
}

// What went wrong on the connection, in the user's terms.
std::string connection_failure(httplib::Error error, const PictureLimits& limits) {
  switch (error) {
    case httplib::Error::Connection:
      return "the server could not be reached";
    case httplib::Error::ConnectionTimeout:
      return "the server did not answer within " + std::to_string(limits.connect_timeout.count()) + " s";
    case httplib::Error::Read:
      return "the connection broke, or stayed silent for " + std::to_string(limits.read_timeout.count()) + " s";
    case httplib::Error::Write:
      return "the request could not be sent";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
      return "no secure connection could be made";
    case httplib::Error::SSLServerVerification:
      return "the server's certificate could not be verified";
    case httplib::Error::Compression:
      return "the answer's compression could not be read";
    default:
      return "the request failed (" + httplib::to_string(error) + ")";
  }
}

enum class Stopped { No, TooLarge, TooSlow, NotAPicture, Closing, Refused };

// The Content-Length header's value, when it is a number.
std::optional<std::uint64_t> declared_length(const std::string& header) {
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(header.data(), header.data() + header.size(), value);
  if (failure != std::errc() || end != header.data() + header.size()) return std::nullopt;
  return value;
}

// Shuts the client's connection down when the whole fetch runs over its
// time or `stop` turns true, also while the server trickles its headers or
// the connection is being made, where the client's own callbacks are not
// called.
class Watchdog {
 public:
  Watchdog(httplib::Client& client, std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop)
      : thread_([this, &client, deadline, stop] {
          std::unique_lock lock(mutex_);
          while (!done_) {
            const bool stopping = stop != nullptr && stop->load();
            if (stopping || std::chrono::steady_clock::now() >= deadline) {
              fired_ = stopping ? Stopped::Closing : Stopped::TooSlow;
              client.stop();
              return;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(100));
          }
        }) {}

  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Why it cut the fetch short, if it did; call once the request returned.
  Stopped fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  Stopped fired_ = Stopped::No;
  std::thread thread_;  // last: starts once the rest is there
};

}  // namespace

Result<Picture> fetch_picture(std::string_view address, const PictureLimits& limits, const std::atomic<bool>* stop) {
  auto parsed = parse_web_address(address);
  if (!parsed) return Error{"cannot fetch the picture " + std::string(address.substr(0, 200)) + ": " + parsed.error()};
  WebAddress current = std::move(parsed.value());
  const auto deadline = std::chrono::steady_clock::now() + limits.total_time;
  const auto failed = [&current](const std::string& why) {
    return Error{"cannot fetch the picture " + current.text().substr(0, 200) + ": " + why};
  };

  for (int redirects = 0;; ++redirects) {
    httplib::Client client(current.origin());
    client.set_follow_location(false);
    client.set_connection_timeout(limits.connect_timeout);
    client.set_read_timeout(limits.read_timeout);
    client.set_write_timeout(limits.read_timeout);
    client.set_keep_alive(false);
    client.enable_server_certificate_verification(true);

    Stopped stopped = Stopped::No;
    std::string type;
    std::string body;
    int status = 0;
    std::string reason;
    const auto in_time = [&] {
      if (stop != nullptr && stop->load()) {
        stopped = Stopped::Closing;
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        stopped = Stopped::TooSlow;
        return false;
      }
      return true;
    };
    const httplib::Headers headers = {{"Accept", "image/*"}};
    Watchdog watchdog(client, deadline, stop);
    auto result = client.Get(
        current.target, headers,
        [&](const httplib::Response& response) {
          status = response.status;
          reason = response.reason;
          if (status >= 300 && status < 400) return in_time();
          if (status < 200 || status >= 300) {
            stopped = Stopped::Refused;  // its body is of no use
            return false;
          }
          type = media_type(response.get_header_value("Content-Type"));
          if (!is_picture_type(type)) {
            stopped = Stopped::NotAPicture;
            return false;
          }
          const auto length = declared_length(response.get_header_value("Content-Length"));
          if (length && *length > limits.max_bytes) {
            stopped = Stopped::TooLarge;
            return false;
          }
          return in_time();
        },
        [&](const char* data, std::size_t length) {
          if (body.size() + length > limits.max_bytes) {
            stopped = Stopped::TooLarge;
            return false;
          }
          body.append(data, length);
          return in_time();
        },
        [&](std::uint64_t, std::uint64_t) { return in_time(); });
    if (stopped == Stopped::No) stopped = watchdog.fired();

    switch (stopped) {
      case Stopped::TooLarge:
        return failed("the picture is larger than " + size_text(limits.max_bytes));
      case Stopped::TooSlow:
        return failed("it took longer than " + std::to_string(limits.total_time.count()) + " s");
      case Stopped::NotAPicture:
        return failed("the answer is not a picture (its type is " + (type.empty() ? "not given" : type) + ")");
      case Stopped::Closing:
        return failed("the application is closing");
      case Stopped::Refused:
        return failed("the server answered " + std::to_string(status) + (reason.empty() ? "" : " " + reason.substr(0, 100)));
      case Stopped::No:
        break;
    }
    if (!result) return failed(connection_failure(result.error(), limits));
    const httplib::Response& response = result.value();
    if (response.status >= 300 && response.status < 400 && response.has_header("Location")) {
      if (redirects >= limits.max_redirects) {
        return failed("more than " + std::to_string(limits.max_redirects) + " redirects");
      }
      auto next = resolve_location(current, response.get_header_value("Location"));
      if (!next) return failed("it redirects to an address that is not fetched: " + next.error());
      current = std::move(next.value());
      continue;
    }
    if (response.status < 200 || response.status >= 300) {
      return failed("the server answered " + std::to_string(response.status) + " without a picture");
    }
    return Picture{std::move(type), std::move(body)};
  }
}

}  // namespace lumra::net
