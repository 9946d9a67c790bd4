#pragma once
// The asynchronous worker pool that runs command handlers: one thread per
// core, and a bounded number of tasks waiting for a thread. Thread-safe.

#include <cstddef>
#include <functional>
#include <memory>

namespace lumra::bridge {

// Calls waiting for a worker at most. Each may hold a note of up to 10 MB;
// the page's largest burst is a handful of draft saves at once.
inline constexpr std::size_t kMaxWaitingTasks = 64;

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 0, std::size_t max_waiting = kMaxWaitingTasks);  // 0 = one per core
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task` unless max_waiting tasks already wait for a thread; false
  // (and `task` dropped unrun) when refused.
  bool try_post(std::function<void()> task);
  std::size_t max_waiting() const;
  // Waits for queued tasks to finish and stops the threads.
  void join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumra::bridge
