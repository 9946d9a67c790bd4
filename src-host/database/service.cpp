#include "database/service.hpp"

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "database/connection.hpp"
#include "database/database_url.hpp"
#include "database/errors.hpp"
#include "database/migrations.hpp"
#include "database/query.hpp"

namespace lumra::database {
namespace {

using bridge::JsonText;
using nlohmann::json;

JsonText json_string(std::string_view text) {
  return {json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace)};
}

// Handlers must not throw; an allocation failure or a library exception
// becomes an error text instead of ending the process.
template <class Body>
bridge::CommandResult guarded(Body&& body) noexcept {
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
  MigrationRegistry migrations;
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

  // Maps the URL to its file, creates the file when missing and opens a pool
  // whose first connection has been made.
  Result<std::shared_ptr<Pool>> open(std::string_view url) {
    auto file = database_path(url, config_base, identifier);
    if (!file) return Error{file.error()};
    {
      // Two loads creating the same new file at once: the second one's switch
      // to WAL would find the first one's connection open and fail as busy.
      const std::lock_guard creating(creation_mutex);
      std::error_code failure;
      if (!std::filesystem::exists(file.value(), failure) && !failure) {
        if (auto created = create_database_file(file.value()); !created) return Error{created.error()};
      }
    }
    auto pool = Pool::create([path = file.value()] { return Connection::open(path); }, pool_settings);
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
      if (auto migrated = migrations.run_pending(db, *pool.value()); !migrated) {
        pool.value()->close();
        return Error{migrated.error()};
      }
      std::shared_ptr<Pool> replaced;
      {
        const std::unique_lock lock(registry_mutex);
        auto& entry = registry[std::string(db)];
        replaced = std::exchange(entry, std::move(pool.value()));
      }
      // Nothing can hold a lease on the replaced pool: statements hold the
      // registry shared while they use one.
      if (replaced) replaced->close();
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
      return JsonText{std::move(text)};
    });
  }

  Result<JsonText> select(std::string_view db, std::string_view query, const json& values) {
    return with_connection(db, [&](Connection& connection) -> Result<JsonText> {
      auto rows = select_query(connection, query, values);
      if (!rows) return Error{rows.error()};
      return JsonText{std::move(rows.value())};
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

Service::Service(ConfigBaseProvider config_base, std::string identifier, PoolSettings pool_settings)
    : impl_(std::make_shared<Impl>()) {
  impl_->config_base = std::move(config_base);
  impl_->identifier = std::move(identifier);
  impl_->pool_settings = std::move(pool_settings);
  impl_->reaper = std::thread([impl = impl_.get()] { impl->reap_until_stopped(); });
}

Service::~Service() { impl_->stop_reaper(); }

void Service::register_migrations(std::string url, std::vector<Migration> migrations) {
  impl_->migrations.add(std::move(url), std::move(migrations));
}

Result<void> Service::preload(std::string_view url) {
  auto loaded = load(url);
  if (!loaded) return Error{loaded.error()};
  return {};
}

Result<JsonText> Service::load(std::string_view db) { return impl_->load(db); }

Result<JsonText> Service::execute(std::string_view db, std::string_view query, const json& values) {
  return impl_->execute(db, query, values);
}

Result<JsonText> Service::select(std::string_view db, std::string_view query, const json& values) {
  return impl_->select(db, query, values);
}

Result<JsonText> Service::close(std::optional<std::string_view> db) { return impl_->close(db); }

void Service::close_all() { (void)close(std::nullopt); }

bridge::CommandGroup Service::commands() {
  using bridge::ArgKind;
  const bridge::ArgSpec db{"db", ArgKind::Text};
  const bridge::ArgSpec query{"query", ArgKind::Text};
  const bridge::ArgSpec values{"values", ArgKind::List};
  // The handlers share the service's state, so they stay valid on their own.
  auto text = [](const json& args, const char* key) -> std::string_view {
    return args.at(key).get_ref<const std::string&>();
  };
  return {"sql",
          {
              {"load", {db}, [impl = impl_, text](const json& args) { return impl->load(text(args, "db")); }},
              {"execute", {db, query, values},
               [impl = impl_, text](const json& args) { return impl->execute(text(args, "db"), text(args, "query"), args.at("values")); }},
              {"select", {db, query, values},
               [impl = impl_, text](const json& args) { return impl->select(text(args, "db"), text(args, "query"), args.at("values")); }},
              {"close", {{"db", ArgKind::OptionalText}},
               [impl = impl_](const json& args) {
                 const auto found = args.find("db");
                 if (found == args.end() || found->is_null()) return impl->close(std::nullopt);
                 return impl->close(std::string_view(found->get_ref<const std::string&>()));
               }},
          }};
}

}  // namespace lumra::database
