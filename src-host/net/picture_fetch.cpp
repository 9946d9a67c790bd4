/*
 * Fetches one picture over http or https with libsoup on the calling thread, within fixed limits
 * on size, time and redirects. fetch_picture parses the address, then loops once per hop: it sends
 * a fresh message on a session bound to a private main context, while a Watchdog thread cancels
 * the hop's GCancellable when the total or connect deadline passes or `stop` turns true. The
 * answer's status, Content-Type and Content-Length decide whether the body is read in chunks,
 * refused, or followed as a redirect through resolve_location. Each reason for stopping is kept as
 * a Stopped value and merged with the watchdog's reason at the end of the hop, then turned into a
 * text for the user; a transport error with no such reason goes through connection_failure.
 */
#include "net/picture_fetch.hpp"

#include <libsoup/soup.h>

#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/ascii.hpp"
#include "net/web_address.hpp"

// libsoup, which the web engine loads into this process anyway, rather than
// an HTTP client of its own with its own TLS library: those cost the host
// about 5 MB and 13 ms on every start for a fetch few sessions make.

namespace lumra::net {
namespace {

// The media type without its parameters, lower case.
std::string media_type(std::string_view header) {
  // Everything from the first ';' is dropped, then the blanks at both ends: " Image/PNG ;
  // charset=x" gives "image/png".
  header = header.substr(0, header.find(';'));
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t')) header.remove_prefix(1);
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.remove_suffix(1);
  return ascii_lower(header);
}

// "image/" and a subtype of token characters ("png", "svg+xml").
bool is_picture_type(std::string_view type) {
  constexpr std::string_view prefix = "image/";
  // A bare "image/" is refused, and so is any subtype holding a character other than a lower-case
  // letter, a digit or + - . _; the type reaches here already lowered by media_type.
  if (!type.starts_with(prefix) || type.size() == prefix.size()) return false;
  for (char c : type.substr(prefix.size())) {
    const bool token = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_';
    if (!token) return false;
  }
  return true;
}

// Whole units, rounded down: 8388608 gives "8 MiB", 524288 gives "512 KiB", 1572864 gives "1 MiB".
std::string size_text(std::size_t bytes) {
  return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MiB" : std::to_string(bytes / 1024) + " KiB";
}

// Lets std::unique_ptr drop a GObject reference when it goes out of scope; Owned<T> holds the
// session and each hop's message, stream and cancellable, and ErrorPtr frees a GError the same
// way, so every early return releases them.
struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectDeleter>;

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// What went wrong on the connection, in the user's terms.
std::string connection_failure(const GError& error, bool connected, const PictureLimits& limits) {
  // For TLS, only a bad certificate is told apart from every other failure.
  if (error.domain == G_TLS_ERROR) {
    return error.code == G_TLS_ERROR_BAD_CERTIFICATE ? "the server's certificate could not be verified"
                                                     : "no secure connection could be made";
  }
  if (error.domain == G_RESOLVER_ERROR) return "the server could not be reached";
  // `connected` decides which stage an error belongs to: a timeout before the watchdog saw the
  // connection counts as a slow server (connect_timeout), and one after it as a silent connection
  // (read_timeout).
  if (error.domain == G_IO_ERROR) {
    switch (error.code) {
      case G_IO_ERROR_TIMED_OUT:
        return connected ? "the connection broke, or stayed silent for " + std::to_string(limits.read_timeout.count()) + " s"
                         : "the server did not answer within " + std::to_string(limits.connect_timeout.count()) + " s";
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return connected ? "the connection broke, or stayed silent for " + std::to_string(limits.read_timeout.count()) + " s"
                         : "the server could not be reached";
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return "the connection broke, or stayed silent for " + std::to_string(limits.read_timeout.count()) + " s";
      default:
        break;
    }
  }
  // Any other error before a connection reads as unreachable; after one, libsoup's own message is
  // shown, or "unknown error" when it gives none.
  if (!connected) return "the server could not be reached";
  return "the request failed (" + std::string(error.message != nullptr ? error.message : "unknown error") + ")";
}

// Why a hop ended early; No means the hop ran to its end or failed only in transport. The checks
// inside the loop set it, and the Watchdog sets Closing, TooSlow or ConnectTooSlow from its own
// thread.
enum class Stopped { No, TooLarge, TooSlow, NotAPicture, Closing, Refused, ConnectTooSlow };

// The Content-Length header's value, when it is a number.
std::optional<std::uint64_t> declared_length(const char* header) {
  if (header == nullptr) return std::nullopt;
  const std::string_view text(header);
  // Only a plain decimal filling the whole header counts: "4096" gives 4096, while "4096 ", "-1",
  // an empty value or one past 2^64-1 give nothing, and the body is then bounded only while it is
  // read.
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Cancels the fetch when the whole of it runs over its time, when the
// connection is not made in its time, or when `stop` turns true: also while
// the server trickles its headers or the connection is being made, where no
// read of ours returns to look.
class Watchdog {
 public:
  // The thread wakes every 100 ms, or when the destructor notifies it, and checks under mutex_ in
  // this order: stop, then the total deadline, then the connect deadline while no connection has
  // been reported. It cancels at most once, keeps the reason in fired_, and ends.
  Watchdog(GCancellable* cancellable, std::chrono::steady_clock::time_point deadline,
           std::chrono::steady_clock::time_point connect_deadline, const std::atomic<bool>* stop)
      : thread_([this, cancellable, deadline, connect_deadline, stop] {
          std::unique_lock lock(mutex_);
          while (!done_) {
            const auto now = std::chrono::steady_clock::now();
            const bool stopping = stop != nullptr && stop->load();
            if (stopping || now >= deadline || (!connected_ && now >= connect_deadline)) {
              fired_ = stopping ? Stopped::Closing : now >= deadline ? Stopped::TooSlow : Stopped::ConnectTooSlow;
              g_cancellable_cancel(cancellable);
              return;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(100));
          }
        }) {}

  // Setting done_ under the lock and then notifying ends the wait at once instead of up to 100 ms
  // later; the join ensures the thread no longer touches the cancellable once the Watchdog is
  // gone.
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Called by the network-event handler; from then on the connect deadline no longer applies, and
  // was_connected() tells connection_failure which stage failed.
  void connected() {
    std::lock_guard lock(mutex_);
    connected_ = true;
  }
  bool was_connected() {
    std::lock_guard lock(mutex_);
    return connected_;
  }

  // Why it cut the fetch short, if it did.
  Stopped fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool connected_ = false;
  Stopped fired_ = Stopped::No;
  std::thread thread_;  // last: starts once the rest is there
};

// Connected to each message's network-event signal, with that hop's Watchdog as data; only the
// CONNECTED event is acted on.
void on_network_event(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer watchdog) {
  if (event == G_SOCKET_CLIENT_CONNECTED) static_cast<Watchdog*>(watchdog)->connected();
}

// Its own main context for the thread's session, so that nothing of it is
// dispatched by the main thread's loop.
class ThreadContext {
 public:
  // The new context becomes this thread's default, which libsoup's synchronous send uses for its
  // own sources; the destructor pops it before releasing the last reference.
  ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~ThreadContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

 private:
  GMainContext* context_;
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

  // Declared before the session, so that in reverse destruction order it outlives the session. The
  // session's read timeout is raised to at least 1 s, so a zero read_timeout still bounds silence
  // rather than becoming libsoup's 0, which means no timeout.
  const ThreadContext context;
  // One connection per fetch, no proxy (the environment's is not asked),
  // reads bounded by the read timeout; the connection's own time is the
  // watchdog's.
  const Owned<SoupSession> session(soup_session_new_with_options(
      "timeout", static_cast<guint>(std::max<std::int64_t>(1, limits.read_timeout.count())), "max-conns-per-host", 1,
      nullptr));
  soup_session_set_proxy_resolver(session.get(), nullptr);
  // With a null user agent the request carries no User-Agent header.
  soup_session_set_user_agent(session.get(), nullptr);

  // One pass per hop. `redirects` counts the hops already followed, so with max_redirects 5 the
  // sixth redirect answer fails at the check below. The total deadline is shared by all hops; each
  // hop has its own message, cancellable and Watchdog.
  for (int redirects = 0;; ++redirects) {
    const std::string text = current.text();
    const Owned<SoupMessage> message(soup_message_new(SOUP_METHOD_GET, text.c_str()));
    if (!message) return failed("the address could not be requested");
    // libsoup follows no redirects, so every Location passes through resolve_location and its
    // http/https check; each hop also gets a fresh connection.
    soup_message_add_flags(message.get(), static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_NEW_CONNECTION));
    SoupMessageHeaders* request_headers = soup_message_get_request_headers(message.get());
    soup_message_headers_replace(request_headers, "Accept", "image/*");
    soup_message_headers_replace(request_headers, "Connection", "close");

    const Owned<GCancellable> cancellable(g_cancellable_new());
    Stopped stopped = Stopped::No;
    std::string type;
    std::string body;
    // Checks stop and the total deadline between blocking steps and records the cause in
    // `stopped`; the watchdog covers the time spent inside those steps.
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
    // Runs before each hop, so a redirect reached after the deadline or during shutdown ends here
    // without a new request.
    if (!in_time()) {
      return failed(stopped == Stopped::Closing ? "the application is closing"
                                                : "it took longer than " + std::to_string(limits.total_time.count()) + " s");
    }

    // Its connect deadline starts anew at each hop, while the total deadline does not. It is
    // declared after the cancellable, so it is destroyed, and its thread joined, before the
    // cancellable is released.
    Watchdog watchdog(cancellable.get(), deadline, std::chrono::steady_clock::now() + limits.connect_timeout, stop);
    g_signal_connect(message.get(), "network-event", G_CALLBACK(on_network_event), &watchdog);
    GError* raw_error = nullptr;
    // Blocks until the response headers arrive or the send fails; a null stream comes with an
    // error, which may be the watchdog's cancellation.
    const Owned<GInputStream> stream(soup_session_send(session.get(), message.get(), cancellable.get(), &raw_error));
    ErrorPtr error(raw_error);
    const auto status = static_cast<int>(soup_message_get_status(message.get()));
    const char* reason_text = soup_message_get_reason_phrase(message.get());
    const std::string reason = reason_text != nullptr ? reason_text : "";
    SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());

    if (!error && stream) {
      // A redirect's body is never read; in_time only records whether time or stop has already run
      // out, so that reason wins over following the redirect.
      if (status >= 300 && status < 400) {
        in_time();
      } else if (status < 200 || status >= 300) {
        stopped = Stopped::Refused;  // its body is of no use
      } else {
        const char* content_type = soup_message_headers_get_one(headers, "Content-Type");
        type = media_type(content_type != nullptr ? content_type : "");
        const auto length = declared_length(soup_message_headers_get_one(headers, "Content-Length"));
        if (!is_picture_type(type)) {
          stopped = Stopped::NotAPicture;
        } else if (length && *length > limits.max_bytes) {
          stopped = Stopped::TooLarge;
        } else if (in_time()) {
          char chunk[16 * 1024];
          while (true) {
            GError* read_error = nullptr;
            const gssize read = g_input_stream_read(stream.get(), chunk, sizeof chunk, cancellable.get(), &read_error);
            // A negative read is an error, including the cancellation the watchdog causes; a read
            // of zero is the end of the body.
            if (read < 0) {
              error.reset(read_error);
              break;
            }
            if (read == 0) break;
            // Checked before appending, so body never grows past max_bytes: with 8 MiB allowed and
            // 8 MiB minus 10 KiB already read, a 16 KiB chunk stops the read as TooLarge.
            if (body.size() + static_cast<std::size_t>(read) > limits.max_bytes) {
              stopped = Stopped::TooLarge;
              break;
            }
            body.append(chunk, static_cast<std::size_t>(read));
            if (!in_time()) break;
          }
        }
      }
      // A body left unread is dropped with its connection, not read to its end.
      if (stopped != Stopped::No || error) g_cancellable_cancel(cancellable.get());
      g_input_stream_close(stream.get(), cancellable.get(), nullptr);
    }
    const Stopped fired = watchdog.fired();
    // The watchdog's reason replaces the local one when there is none, or when the hop ended in an
    // error after the watchdog fired, because that error is then only its cancellation. So a read
    // cut off at the total deadline reports TooSlow, not a broken connection, while a TooLarge
    // with no error is kept.
    if (stopped == Stopped::No || (error && fired != Stopped::No)) stopped = fired == Stopped::No ? stopped : fired;

    switch (stopped) {
      case Stopped::TooLarge:
        return failed("the picture is larger than " + size_text(limits.max_bytes));
      case Stopped::TooSlow:
        return failed("it took longer than " + std::to_string(limits.total_time.count()) + " s");
      case Stopped::ConnectTooSlow:
        return failed("the server did not answer within " + std::to_string(limits.connect_timeout.count()) + " s");
      case Stopped::NotAPicture:
        return failed("the answer is not a picture (its type is " + (type.empty() ? "not given" : type) + ")");
      case Stopped::Closing:
        return failed("the application is closing");
      case Stopped::Refused:
        return failed("the server answered " + std::to_string(status) + (reason.empty() ? "" : " " + reason.substr(0, 100)));
      case Stopped::No:
        break;
    }
    // Only transport errors with no stop reason reach here, worded according to whether the
    // connection had been made.
    if (error) return failed(connection_failure(*error, watchdog.was_connected(), limits));
    const char* location = soup_message_headers_get_one(headers, "Location");
    // A redirect without a Location falls through to the status check below and fails as an answer
    // without a picture.
    if (status >= 300 && status < 400 && location != nullptr) {
      if (redirects >= limits.max_redirects) {
        return failed("more than " + std::to_string(limits.max_redirects) + " redirects");
      }
      // The next hop's address meets the same checks as the first: http or https only, no user
      // info, a valid host and port.
      auto next = resolve_location(current, location);
      if (!next) return failed("it redirects to an address that is not fetched: " + next.error());
      current = std::move(next.value());
      continue;
    }
    if (status < 200 || status >= 300) {
      return failed("the server answered " + std::to_string(status) + " without a picture");
    }
    // Only a 2xx answer of an image type whose whole body fit within the limit reaches here.
    return Picture{std::move(type), std::move(body)};
  }
}

}  // namespace lumra::net
