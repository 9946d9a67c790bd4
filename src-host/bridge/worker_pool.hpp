#pragma once
// The asynchronous worker pool that runs command handlers: one thread per
// core. Thread-safe.

#include <cstddef>
#include <functional>
#include <memory>

namespace lumra::bridge {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 0);  // 0 = one per core
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);
  // Waits for queued tasks to finish and stops the threads.
  void join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumra::bridge
