/*
 * Keeps a bounded, numbered log of events and answers long polls from it. All state is guarded by
 * mutex_. next() either answers at once or parks a Waiter with a deadline. publish() and close()
 * collect every waiter's answer under the lock and call the answers after releasing it. A timer
 * thread sleeps on wake_ until the soonest deadline and answers expired waiters.
 */
#include "bridge/event_hub.hpp"

#include <algorithm>
#include <utility>

#include "core/json_text.hpp"
namespace lumra::bridge {

using nlohmann::json;

EventHub::EventHub(std::chrono::milliseconds poll_wait) : poll_wait_(poll_wait) {
  timer_ = std::thread([this] { expire_until_closed(); });
}

EventHub::~EventHub() {
  close();
  if (timer_.joinable()) timer_.join();
}

std::string EventHub::answer_after(std::uint64_t after) const {
  json events = json::array();
  for (const Event& event : events_) {
    if (event.seq > after) events.push_back({{"seq", event.seq}, {"kind", event.kind}, {"data", event.data}});
  }
  // Here missed is true when events after `after` were dropped. For example, with after = 10 and
  // the oldest kept event at seq 50, events 11 to 49 are gone. With nothing kept, missed is false.
  const bool missed = !events_.empty() && events_.front().seq > after + 1;
  return json_text({{"events", std::move(events)}, {"last", last_}, {"missed", missed}});
}

std::uint64_t EventHub::publish(std::string kind, json data) {
  std::vector<std::pair<Answer, std::string>> ready;
  std::uint64_t seq;
  {
    std::lock_guard lock(mutex_);
    seq = ++last_;
    events_.push_back({seq, std::move(kind), std::move(data)});
    // At most kMaxKeptEvents are kept: the 257th publish drops seq 1.
    if (events_.size() > kMaxKeptEvents) events_.pop_front();
    // A waiter is parked only with after equal to last_ at that moment, so each of these answers
    // includes at least the new event.
    for (Waiter& waiter : waiters_) ready.emplace_back(std::move(waiter.answer), answer_after(waiter.after));
    waiters_.clear();
  }
  // Answered outside the lock: an answer may run the platform's delivery.
  for (auto& [answer, text] : ready) answer(JsonText{std::move(text)});
  return seq;
}

void EventHub::next(std::optional<std::uint64_t> after, Answer answer) {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t from = after.value_or(last_);
    // A number from an earlier run of the host (the page outlived it) or from
    // nowhere starts again from now.
    if (after && *after > last_) {
      // A poll with after 500 when last_ is 3 gets no events and the current "last".
      text = answer_after(last_);
    } else if (!after || closed_ || last_ > from) {
      text = answer_after(from);
    } else {
      waiters_.push_back({from, std::chrono::steady_clock::now() + poll_wait_, std::move(answer)});
      // Wakes the timer so that it recomputes the soonest deadline, including the new waiter.
      wake_.notify_all();
      return;
    }
  }
  answer(JsonText{std::move(text)});
}

void EventHub::close() {
  std::vector<std::pair<Answer, std::string>> ready;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    for (Waiter& waiter : waiters_) ready.emplace_back(std::move(waiter.answer), answer_after(waiter.after));
    waiters_.clear();
  }
  wake_.notify_all();
  for (auto& [answer, text] : ready) answer(JsonText{std::move(text)});
}

void EventHub::expire_until_closed() {
  std::unique_lock lock(mutex_);
  while (!closed_) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<Answer, std::string>> ready;
    auto soonest = std::chrono::steady_clock::time_point::max();
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      if (it->deadline <= now) {
        ready.emplace_back(std::move(it->answer), answer_after(it->after));
        it = waiters_.erase(it);
      } else {
        soonest = std::min(soonest, it->deadline);
        ++it;
      }
    }
    if (!ready.empty()) {
      // Answers run without the lock, as in publish(). The loop then rescans from the top because
      // waiters may have changed meanwhile.
      lock.unlock();
      for (auto& [answer, text] : ready) answer(JsonText{std::move(text)});
      lock.lock();
      continue;
    }
    if (soonest == std::chrono::steady_clock::time_point::max()) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, soonest);
    }
  }
}

CommandGroup event_commands(EventHub& hub) {
  CommandGroup group{"events", {}};
  Command next{"next", {{"after", ArgKind::OptionalCount}}, nullptr, nullptr};
  next.start = [&hub](const json& args, Answer answer) {
    const auto after = args.find("after");
    std::optional<std::uint64_t> from;
    // Relies on the OptionalCount check having admitted only whole numbers from 0 up. The hub is
    // captured by reference, so it must outlive this command.
    if (after != args.end() && !after->is_null()) from = after->get<std::uint64_t>();
    hub.next(from, std::move(answer));
  };
  group.commands.push_back(std::move(next));
  return group;
}

}  // namespace lumra::bridge
