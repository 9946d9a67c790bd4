#pragma once
// A pool of connections to one database file. Connections are opened on
// demand (none kept at minimum), leased to one caller at a time and given
// back by the lease's destructor. Pool is thread-safe. A connection comes
// back with any transaction the page left open rolled back; nothing else of
// its state can change (statement_policy.hpp refuses the pragmas, temporary
// objects and attachments that would).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/result.hpp"

namespace lumra::database {

class Connection;

struct PoolSettings {
  using Clock = std::chrono::steady_clock;

  std::size_t max_connections = 10;
  std::chrono::milliseconds acquire_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds idle_timeout = std::chrono::minutes(10);
  std::chrono::milliseconds max_lifetime = std::chrono::minutes(30);
  // How often the service closes idle connections past their time when the
  // pool is not otherwise used (every use closes them as well).
  std::chrono::milliseconds reap_interval = std::chrono::seconds(30);
  // The clock that ages connections; tests move it by hand.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

class Pool;

// Exclusive use of one pooled connection until destroyed. Not thread-safe:
// one lease, one thread; giving it back is.
class Lease {
 public:
  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&&) noexcept = delete;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();

  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

 private:
  friend class Pool;
  Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection, PoolSettings::Clock::time_point born);

  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Connection> connection_;
  PoolSettings::Clock::time_point born_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  using Opener = std::function<Result<std::unique_ptr<Connection>>()>;

  static std::shared_ptr<Pool> create(Opener opener, PoolSettings settings = {});
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A live connection: an idle one when there is one, else a new one while
  // fewer than max_connections are open, else the first one given back
  // within acquire_timeout. Fails with the timeout or closed-pool text, or
  // the opener's error.
  Result<Lease> acquire();

  // Waits for every leased connection to come back, closes them all and
  // refuses further use. Must not be called while holding a lease.
  void close();

  // Closes the idle connections past their idle time or lifetime.
  void close_expired();

  // Whether close() has been called.
  bool closed() const;

  std::size_t open_connections() const;
  std::size_t idle_connections() const;

 private:
  using TimePoint = PoolSettings::Clock::time_point;
  struct Idle {
    std::unique_ptr<Connection> connection;
    TimePoint born;
    TimePoint idle_since;
  };

  Pool(Opener opener, PoolSettings settings);
  friend class Lease;
  void give_back(std::unique_ptr<Connection> connection, TimePoint born);
  // Moves connections past their idle time or lifetime into `retired`.
  void retire_expired(TimePoint now, std::vector<std::unique_ptr<Connection>>& retired);
  bool outlived(TimePoint born, TimePoint now) const;

  Opener opener_;
  PoolSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Idle> idle_;  // most recently returned last
  std::size_t open_ = 0;    // idle + leased
  bool closed_ = false;
};

}  // namespace lumra::database
