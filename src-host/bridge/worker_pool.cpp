/*
 * Bounds an asio thread pool by counting, atomically, the tasks posted but not yet started.
 */
#include "bridge/worker_pool.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

namespace lumra::bridge {

struct WorkerPool::Impl {
  Impl(std::size_t threads, std::size_t max) : pool(threads), max_waiting(max) {}
  asio::thread_pool pool;
  const std::size_t max_waiting;
  std::atomic<std::size_t> waiting = 0;  // posted, not yet started
};

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_waiting)
    : impl_(std::make_unique<Impl>(threads != 0 ? threads : std::max<std::size_t>(1, std::thread::hardware_concurrency()),
                                   max_waiting)) {}

WorkerPool::~WorkerPool() { join(); }

bool WorkerPool::try_post(std::function<void()> task) {
  // The slot is reserved first and given back on refusal, so racing posters cannot exceed the
  // limit together. With max 64 and 64 waiting, fetch_add returns 64 and the task is refused.
  if (impl_->waiting.fetch_add(1) >= impl_->max_waiting) {
    impl_->waiting.fetch_sub(1);
    return false;
  }
  asio::post(impl_->pool, [impl = impl_.get(), task = std::move(task)] {
    impl->waiting.fetch_sub(1);
    task();
  });
  return true;
}

std::size_t WorkerPool::max_waiting() const { return impl_->max_waiting; }

void WorkerPool::join() { impl_->pool.join(); }

}  // namespace lumra::bridge
