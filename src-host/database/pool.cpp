/*
 * Implements the pool and its leases: acquire hands out an idle connection or opens a new one, the
 * Lease destructor returns it through give_back, and close waits for every lease. One mutex guards
 * the idle list, the open count and the closed flag, and changed_ wakes waiters when any of them
 * moves. Connections leaving the pool are gathered in local vectors declared before the lock, so
 * they are destroyed after it is released.
 */
#include "database/pool.hpp"

#include <utility>

#include "database/connection.hpp"
#include "database/errors.hpp"

namespace lumra::database {

Lease::Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection, PoolSettings::Clock::time_point born)
    : pool_(std::move(pool)), connection_(std::move(connection)), born_(born) {}

// A moved-from lease holds no connection and gives nothing back. The shared_ptr keeps the pool
// alive until this destructor runs.
Lease::~Lease() {
  if (connection_) pool_->give_back(std::move(connection_), born_);
}

std::shared_ptr<Pool> Pool::create(Opener opener, PoolSettings settings) {
  // Plain new because the constructor is private, which make_shared cannot reach.
  return std::shared_ptr<Pool>(new Pool(std::move(opener), std::move(settings)));
}

Pool::Pool(Opener opener, PoolSettings settings) : opener_(std::move(opener)), settings_(std::move(settings)) {}

Pool::~Pool() = default;

// Because of >=, a connection exactly max_lifetime old counts as outlived: born at 0 with the
// default 30 min, it is retired at 30 min.
bool Pool::outlived(TimePoint born, TimePoint now) const { return now - born >= settings_.max_lifetime; }

void Pool::retire_expired(TimePoint now, std::vector<std::unique_ptr<Connection>>& retired) {
  std::erase_if(idle_, [&](Idle& idle) {
    if (now - idle.idle_since < settings_.idle_timeout && !outlived(idle.born, now)) return false;
    retired.push_back(std::move(idle.connection));
    --open_;
    return true;
  });
}

Result<Lease> Pool::acquire() {
  const auto deadline = std::chrono::steady_clock::now() + settings_.acquire_timeout;
  // Declared before the lock so that connections are closed after unlocking.
  std::vector<std::unique_ptr<Connection>> retired;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) return Error{std::string(kPoolClosed)};
    const TimePoint now = settings_.now();
    retire_expired(now, retired);
    while (!idle_.empty()) {
      Idle idle = std::move(idle_.back());
      idle_.pop_back();
      // Taking from the back reuses the most recently returned connection first.
      if (idle.connection->alive()) return Lease(shared_from_this(), std::move(idle.connection), idle.born);
      retired.push_back(std::move(idle.connection));
      --open_;
    }
    if (open_ < settings_.max_connections) {
      // The slot is counted before unlocking, so callers arriving while this one opens cannot pass
      // max_connections.
      ++open_;
      lock.unlock();
      auto opened = opener_();
      if (!opened) {
        lock.lock();
        --open_;
        // This frees the slot and wakes the waiters, who may then open a connection themselves.
        changed_.notify_all();
        return Error{opened.error()};
      }
      return Lease(shared_from_this(), std::move(opened.value()), now);
    }
    // The deadline is on the steady clock, not settings_.now, so a hand-moved test clock does not
    // shorten this wait.
    const bool available = changed_.wait_until(lock, deadline, [this] {
      return closed_ || !idle_.empty() || open_ < settings_.max_connections;
    });
    if (!available) return Error{std::string(kPoolTimedOut)};
  }
}

void Pool::give_back(std::unique_ptr<Connection> connection, TimePoint born) {
  connection->end_open_transaction();
  std::unique_ptr<Connection> retired;
  std::vector<std::unique_ptr<Connection>> expired;
  {
    const std::lock_guard lock(mutex_);
    const TimePoint now = settings_.now();
    if (closed_ || outlived(born, now)) {
      retired = std::move(connection);
      --open_;
    } else {
      idle_.push_back({std::move(connection), born, now});
    }
    retire_expired(now, expired);
  }
  changed_.notify_all();
}

void Pool::close() {
  std::vector<Idle> closing;
  {
    std::unique_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
    // Leased connections are closed by give_back once the pool is closed.
    changed_.wait(lock, [this] { return open_ == idle_.size(); });
    // closing lives outside the locked block, so the idle connections are closed after the mutex
    // is released.
    closing = std::move(idle_);
    idle_.clear();
    open_ = 0;
  }
}

void Pool::close_expired() {
  std::vector<std::unique_ptr<Connection>> retired;
  const std::lock_guard lock(mutex_);
  retire_expired(settings_.now(), retired);
}

bool Pool::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t Pool::open_connections() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

std::size_t Pool::idle_connections() const {
  const std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace lumra::database
