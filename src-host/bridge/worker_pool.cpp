#include "bridge/worker_pool.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <thread>

namespace lumra::bridge {

struct WorkerPool::Impl {
  explicit Impl(std::size_t threads) : pool(threads) {}
  asio::thread_pool pool;
};

WorkerPool::WorkerPool(std::size_t threads)
    : impl_(std::make_unique<Impl>(threads != 0 ? threads
                                                : std::max<std::size_t>(1, std::thread::hardware_concurrency()))) {}

WorkerPool::~WorkerPool() { join(); }

void WorkerPool::post(std::function<void()> task) { asio::post(impl_->pool, std::move(task)); }

void WorkerPool::join() { impl_->pool.join(); }

}  // namespace lumra::bridge
