#include "database/service.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "core/json_text.hpp"
#include "core/log.hpp"
#include "database/connection.hpp"
#include "database/database_url.hpp"
#include "database/errors.hpp"
#include "database/migrations.hpp"
#include "database/query.hpp"

namespace lumra::database {
namespace {

using nlohmann::json;
using JsonText = std::string;

JsonText json_string(std::string_view text) {
  return json_text(json(std::string(text)));
}

// The commands must not throw; an allocation failure or a library exception
// becomes an error text instead of ending the process.
template <class Body>
Result<JsonText> guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    return Error{std::string("internal error: ") + e.what()};
  } catch (...) {
    return Error{"internal error"};
  }
}

}  // namespace

struct Service::Impl {
  ConfigBaseProvider config_base;
  std::string identifier;
  PoolSettings pool_settings;
  Limits limits;
  MigrationRegistry migrations;
  ProgressSink progress;
  std::function<void(std::string_view)> on_loaded;
  std::atomic<bool> stop_migrations = false;
  // execute, select and close hold it shared for their whole run; load holds
  // it exclusively only to put a new pool in.
  std::shared_mutex registry_mutex;
  std::map<std::string, std::shared_ptr<Pool>, std::less<>> registry;
  std::mutex creation_mutex;  // guards creating database files

  // Closes idle connections past their time in pools nobody is using.
  std::mutex reaper_mutex;
  std::condition_variable reaper_wake;
  bool stopping = false;
  std::thread reaper;

  void reap_until_stopped() {
    std::unique_lock lock(reaper_mutex);
    while (!reaper_wake.wait_for(lock, pool_settings.reap_interval, [this] { return stopping; })) {
      lock.unlock();
      {
        const std::shared_lock registry_lock(registry_mutex);
        for (auto& [url, pool] : registry) pool->close_expired();
      }
      lock.lock();
    }
  }

  void stop_reaper() {
    {
      const std::lock_guard lock(reaper_mutex);
      stopping = true;
    }
    reaper_wake.notify_all();
    if (reaper.joinable()) reaper.join();
  }

  // Whether one more database may be loaded besides the open pools, `url`'s
  // own excepted (loading it again replaces it). Called with the registry
  // held.
  bool room_for(std::string_view url) const {
    std::size_t open = 0;
    for (const auto& [loaded, pool] : registry) {
      if (loaded != url && !pool->closed()) ++open;
    }
    return open < limits.loaded_databases;
  }

  // Maps the URL to its file, creates the file when missing and opens a pool
  // whose first connection has been made.
  Result<std::shared_ptr<Pool>> open(std::string_view url) {
    auto file = database_path(url, config_base, identifier);
    if (!file) return Error{file.error()};
    {
      const std::shared_lock lock(registry_mutex);
      if (!room_for(url)) return Error{too_many_databases(limits.loaded_databases)};
    }
    {
      // Two loads creating the same new file at once: the second one's switch
      // to WAL would find the first one's connection open and fail as busy.
      const std::lock_guard creating(creation_mutex);
      std::error_code failure;
      if (!std::filesystem::exists(file.value(), failure) && !failure) {
        if (auto created = create_database_file(file.value()); !created) return Error{created.error()};
      }
    }
    auto pool = Pool::create([path = file.value(), time = limits.statement_time] { return Connection::open(path, time); },
                             pool_settings);
    if (auto first = pool->acquire(); !first) return Error{first.error()};
    return pool;
  }

  std::shared_ptr<Pool> find(std::string_view db) {
    const auto found = registry.find(db);
    return found == registry.end() ? nullptr : found->second;
  }

  Result<JsonText> load(std::string_view db) {
    return guarded([&]() -> Result<JsonText> {
      auto pool = open(db);
      if (!pool) return Error{pool.error()};
      const MigrationWatch watch{progress, std::string(db), kProgressInterval, &stop_migrations};
      if (auto migrated = migrations.run_pending(db, *pool.value(), watch); !migrated) {
        log::error("the migrations of " + std::string(db) + " did not complete: " + migrated.error());
        pool.value()->close();
        return Error{migrated.error()};
      }
      std::shared_ptr<Pool> replaced;
      {
        const std::unique_lock lock(registry_mutex);
        // Loads of other databases may have filled the room meanwhile.
        if (!room_for(db)) {
          pool.value()->close();
          return Error{too_many_databases(limits.loaded_databases)};
        }
        auto& entry = registry[std::string(db)];
        replaced = std::exchange(entry, std::move(pool.value()));
      }
      // Nothing can hold a lease on the replaced pool: statements hold the
      // registry shared while they use one.
      if (replaced) replaced->close();
      if (on_loaded) on_loaded(db);
      return json_string(db);
    });
  }

  // Runs `use` on a connection of `db`'s pool, holding the registry shared
  // throughout so that no load replaces the pool meanwhile.
  template <class Use>
  Result<JsonText> with_connection(std::string_view db, Use&& use) {
    return guarded([&]() -> Result<JsonText> {
      const std::shared_lock lock(registry_mutex);
      const auto pool = find(db);
      if (!pool) return Error{not_loaded(db)};
      auto lease = pool->acquire();
      if (!lease) return Error{lease.error()};
      return use(*lease.value());
    });
  }

  Result<JsonText> execute(std::string_view db, std::string_view query, const json& values) {
    return with_connection(db, [&](Connection& connection) -> Result<JsonText> {
      auto outcome = execute_query(connection, query, values);
      if (!outcome) return Error{outcome.error()};
      // Appended piecewise: GCC 12 warns falsely (-Wrestrict) on a chain of +.
      std::string text = "[";
      text += std::to_string(outcome->rows_affected);
      text += ',';
      text += std::to_string(outcome->last_insert_id);
      text += ']';
      return text;
    });
  }

  Result<JsonText> select(std::string_view db, std::string_view query, const json& values) {
    return with_connection(db, [&](Connection& connection) -> Result<JsonText> {
      return select_query(connection, query, values, limits.result_bytes);
    });
  }

  Result<JsonText> close(std::optional<std::string_view> db) {
    return guarded([&]() -> Result<JsonText> {
      const std::shared_lock lock(registry_mutex);
      if (db) {
        const auto pool = find(*db);
        if (!pool) return Error{not_loaded(*db)};
        pool->close();
      } else {
        for (auto& [url, pool] : registry) pool->close();
      }
      return JsonText{"true"};
    });
  }
};

Service::Service(ConfigBaseProvider config_base, std::string identifier, PoolSettings pool_settings, Limits limits)
    : impl_(std::make_unique<Impl>()) {
  impl_->config_base = std::move(config_base);
  impl_->identifier = std::move(identifier);
  impl_->pool_settings = std::move(pool_settings);
  impl_->limits = limits;
  impl_->reaper = std::thread([impl = impl_.get()] { impl->reap_until_stopped(); });
}

Service::~Service() { impl_->stop_reaper(); }

void Service::register_migrations(std::string url, std::vector<Migration> migrations) {
  impl_->migrations.add(std::move(url), std::move(migrations));
}

void Service::report_progress_to(ProgressSink sink) { impl_->progress = std::move(sink); }

void Service::stop_migrations() { impl_->stop_migrations = true; }

Result<void> Service::preload(std::string_view url) {
  auto loaded = load(url);
  if (!loaded) return Error{loaded.error()};
  return {};
}

Result<std::string> Service::load(std::string_view db) { return impl_->load(db); }

Result<std::unique_ptr<Connection>> Service::open_host_connection(std::string_view url) {
  try {
    if (auto loaded = impl_->load(url); !loaded) return Error{loaded.error()};
    auto file = database_path(url, impl_->config_base, impl_->identifier);
    if (!file) return Error{file.error()};
    return Connection::open(file.value(), impl_->limits.statement_time);
  } catch (const std::exception& e) {
    return Error{std::string("internal error: ") + e.what()};
  }
}

Result<std::string> Service::execute(std::string_view db, std::string_view query, const json& values) {
  return impl_->execute(db, query, values);
}

Result<std::string> Service::select(std::string_view db, std::string_view query, const json& values) {
  return impl_->select(db, query, values);
}

Result<std::string> Service::close(std::optional<std::string_view> db) { return impl_->close(db); }

void Service::when_loaded(std::function<void(std::string_view url)> loaded) { impl_->on_loaded = std::move(loaded); }

Result<std::unique_ptr<Connection>> Service::open_loaded_connection(std::string_view url) {
  try {
    {
      const std::shared_lock lock(impl_->registry_mutex);
      const auto pool = impl_->find(url);
      if (!pool || pool->closed()) return Error{not_loaded(url)};
    }
    auto file = database_path(url, impl_->config_base, impl_->identifier);
    if (!file) return Error{file.error()};
    return Connection::open(file.value(), impl_->limits.statement_time);
  } catch (const std::exception& e) {
    return Error{std::string("internal error: ") + e.what()};
  }
}

Result<std::string> Service::with_host_connection(std::string_view url,
                                                  const std::function<Result<std::string>(Connection&)>& use) {
  return impl_->with_connection(url, [&](Connection& connection) {
    const HostStatements host(connection);
    return use(connection);
  });
}

void Service::close_all() { (void)close(std::nullopt); }

}  // namespace lumra::database
