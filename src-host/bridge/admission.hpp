#pragma once
// Whether the bridge still takes calls, and how many taken calls are not
// answered yet. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace lumra::bridge {

class Admission {
 public:
  // Counts a call as running; false once closed.
  bool enter();
  // A running call was answered.
  void leave();
  // Later calls are refused; true the first time only.
  bool close();
  // Whether every running call was answered within `budget`.
  bool wait_until_answered(std::chrono::milliseconds budget);

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  bool closed_ = false;
  std::size_t running_ = 0;
};

}  // namespace lumra::bridge
