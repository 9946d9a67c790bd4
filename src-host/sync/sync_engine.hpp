#pragma once
// The sync folder's engine on a thread of its own: a SyncWorker on a
// connection of its own to app.db, stepped every kTick (sooner while work
// waits), at a low priority so the page and its saves come first. Commands
// run on that thread between steps and are answered from there; the status
// is a copy any thread may read. Starts on every load of app.db (the choice
// of folder survives a restart in app.db's sync tables); a later load finds
// it running and leaves it so.
//
// Thread-safe: every public function may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "sync/sync_worker.hpp"

namespace lumra::sync {

inline constexpr std::chrono::milliseconds kTick{25};

class SyncEngine {
 public:
  using OpenConnection = std::function<Result<std::unique_ptr<database::Connection>>()>;
  using Task = std::function<void(SyncWorker* worker)>;  // null: app.db is not open

  SyncEngine(OpenConnection open, std::filesystem::path data_folder, SyncListener listener);
  ~SyncEngine();
  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  // App.db was (re)loaded: the engine (re)opens its connection.
  void start();
  // `folder` is synced from start-up, as if chosen (the devhost's
  // --sync-folder): made when missing, taken up once app.db is open.
  void use_folder(std::filesystem::path folder);
  // Runs `task` on the engine's thread between steps.
  void post(Task task);
  nlohmann::json status() const;
  void stop();
  void join();

 private:
  void run();

  OpenConnection open_;
  std::filesystem::path data_folder_;
  SyncListener listener_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  nlohmann::json status_;
  std::optional<std::filesystem::path> given_folder_;
  bool restart_ = false;
  bool stopped_ = false;
  std::mutex join_mutex_;
  std::thread thread_;
};

}  // namespace lumra::sync
