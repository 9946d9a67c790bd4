/*
 * Checks a connection pool built by a fixture whose factory opens connections on one temporary
 * database file. The factory counts each open in `opened` and fails with "refused" while `refuse`
 * is set. The pool reads time from `now`, which tests move forward by hand to expire connections.
 * Tests take leases, drop them to hand connections back, then check the open count and the pool's
 * counters.
 */
#include "database/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "database/connection.hpp"
#include "database/errors.hpp"
#include "fixtures.hpp"

namespace lumra::database {
namespace {

// A pool on a real file that counts the connections it opened, with a clock
// the test moves by hand.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(create_database_file(file)); }

  std::shared_ptr<Pool> make_pool(PoolSettings settings = {}) {
    // Captures `this`, not a copy of `now`, so later changes to `now` in a test are seen by the
    // pool.
    settings.now = [this] { return now; };
    return Pool::create(
        [this]() -> Result<std::unique_ptr<Connection>> {
          // The check comes before the increment, so a refused attempt is never counted in
          // `opened`.
          if (refuse) return Error{"refused"};
          ++opened;
          return Connection::open(file);
        },
        settings);
  }

  testing::TempFolder folder;
  std::filesystem::path file = folder.path() / "p.db";
  std::atomic<int> opened = 0;
  std::atomic<bool> refuse = false;
  PoolSettings::Clock::time_point now{};
};

TEST_F(PoolTest, OpensLazilyAndReusesReturnedConnections) {
  auto pool = make_pool();
  EXPECT_EQ(pool->open_connections(), 0u);
  { auto lease = pool->acquire(); ASSERT_TRUE(lease); }
  { auto lease = pool->acquire(); ASSERT_TRUE(lease); }
  // The second acquire takes the idle connection the first lease returned, so only one was ever
  // opened.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(pool->idle_connections(), 1u);
}

TEST_F(PoolTest, FullPoolTimesOutUntilAConnectionComesBack) {
  PoolSettings settings;
  settings.max_connections = 2;
  // A zero timeout makes an acquire on a full pool fail at once instead of waiting.
  settings.acquire_timeout = std::chrono::milliseconds(0);
  auto pool = make_pool(settings);
  auto first = pool->acquire();
  auto second = pool->acquire();
  ASSERT_TRUE(first && second);
  const auto third = pool->acquire();
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), kPoolTimedOut);
  { auto released = std::move(first.value()); }
  EXPECT_TRUE(pool->acquire());
  // Two opens, not three: the fourth acquire reuses the connection `first` gave back.
  EXPECT_EQ(opened, 2);
}

TEST_F(PoolTest, AWaitingCallerGetsTheReturnedConnection) {
  PoolSettings settings;
  settings.max_connections = 1;
  auto pool = make_pool(settings);
  auto held = pool->acquire();
  ASSERT_TRUE(held);
  std::atomic<bool> got = false;
  // The default timeout lets the waiter block until `held` is released; if it starts late it
  // simply finds the idle connection, so `opened` stays 1 either way.
  std::thread waiter([&] { got = pool->acquire().ok(); });
  { auto released = std::move(held.value()); }
  waiter.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(opened, 1);
}

TEST_F(PoolTest, CloseWaitsForLeasesThenRefuses) {
  auto pool = make_pool();
  auto held = std::make_unique<Lease>(std::move(pool->acquire().value()));
  // `close` runs on its own thread because it blocks until the outstanding lease is returned.
  std::thread closer([&] { pool->close(); });
  held.reset();
  closer.join();
  EXPECT_EQ(pool->open_connections(), 0u);
  const auto refused = pool->acquire();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kPoolClosed);
}

TEST_F(PoolTest, IdleAndOldConnectionsAreReplaced) {
  auto pool = make_pool();
  { auto lease = pool->acquire(); }
  // After ten minutes the pool is expected to discard the idle connection, which is why the next
  // acquire opens a second one.
  now += std::chrono::minutes(10);
  { auto lease = pool->acquire(); }  // the idle one is past its idle time
  EXPECT_EQ(opened, 2);
  {
    auto lease = pool->acquire();
    now += std::chrono::minutes(30);  // outlives its lifetime while leased
  }
  // A connection that passed its lifetime while leased is closed when returned instead of being
  // kept idle.
  EXPECT_EQ(pool->open_connections(), 0u);
}

TEST_F(PoolTest, AFailedOpenGivesItsPlaceBack) {
  PoolSettings settings;
  settings.max_connections = 1;
  settings.acquire_timeout = std::chrono::milliseconds(0);
  auto pool = make_pool(settings);
  // With one slot and a zero timeout, a failed open that kept its slot would make the acquire at
  // the end time out.
  refuse = true;
  const auto failed = pool->acquire();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "refused");
  refuse = false;
  EXPECT_TRUE(pool->acquire());
}

}  // namespace
}  // namespace lumra::database
