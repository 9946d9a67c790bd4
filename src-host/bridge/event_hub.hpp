#pragma once
// The host-to-page notification channel: the host publishes events (progress
// of long work, changes the page did not ask for) and the page fetches them
// with a long poll, `plugin:events|next`, the same way in the real window and
// in the devhost. Events are numbered from 1 in publishing order; the newest
// kMaxKeptEvents are kept, so a page that falls behind learns that it missed
// some rather than stalling the host. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command.hpp"

namespace lumra::bridge {

inline constexpr std::size_t kMaxKeptEvents = 256;
// A poll with nothing newer is answered empty after this long, so that no
// call stays open for ever behind a proxy or a stalled page.
inline constexpr std::chrono::milliseconds kLongPollWait = std::chrono::seconds(20);

class EventHub {
 public:
  explicit EventHub(std::chrono::milliseconds poll_wait = kLongPollWait);
  ~EventHub();
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // Publishes `kind` with `data` and answers every waiting poll; the event's
  // number.
  std::uint64_t publish(std::string kind, nlohmann::json data);

  // Answers with the events numbered after `after` at once when there are
  // any, otherwise with the first one published within the poll wait, or
  // with none when it passes. Without `after`, answers at once with none:
  // the answer's "last" is where the caller starts. The answer is
  // {"events": [{"seq", "kind", "data"}...], "last": N, "missed": bool}.
  void next(std::optional<std::uint64_t> after, Answer answer);

  // Answers every waiting poll (with no events) and every later one at once;
  // called when the host shuts down.
  void close();

 private:
  struct Event {
    std::uint64_t seq;
    std::string kind;
    nlohmann::json data;
  };
  struct Waiter {
    std::uint64_t after;
    std::chrono::steady_clock::time_point deadline;
    Answer answer;
  };
  // The answer for `after`, with the lock held.
  std::string answer_after(std::uint64_t after) const;
  void expire_until_closed();

  const std::chrono::milliseconds poll_wait_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> events_;
  std::uint64_t last_ = 0;
  std::vector<Waiter> waiters_;
  bool closed_ = false;
  std::thread timer_;
};

// The "events" command group: `next` with `after`.
CommandGroup event_commands(EventHub& hub);

}  // namespace lumra::bridge
