/*
 * Runs a SyncWorker on a thread of its own. Other threads touch the shared state only under
 * mutex_: start sets restart_, post queues tasks, stop sets stopped_, and each wakes the thread.
 * run waits for one of those or a tick, reopens the connection and worker when a restart asks for
 * it, runs the queued tasks with the worker, then steps it. The worker's status reports refresh
 * the copy that status() returns.
 */
#include "sync/sync_engine.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/log.hpp"
#include "database/connection.hpp"

namespace lumra::sync {
namespace {

// Below the page's work, but not idle: a save must reach the folder soon
// even on a busy machine.
constexpr int kNiceness = 10;

// On Linux, setpriority given a thread id renices only that thread; a refusal is logged and the
// engine runs on.
void lower_priority() {
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kNiceness) != 0) {
    log::debug("sync: lower priority refused; the engine runs at normal priority");
  }
}

// The status shown until a worker reports its own.
nlohmann::json off_status() {
  return {{"state", "off"},  {"folder", nullptr},         {"last_out", nullptr}, {"last_in", nullptr},
          {"conflicts", 0},  {"conflict_ids", nlohmann::json::array()}, {"asking", nullptr}};
}

}  // namespace

SyncEngine::SyncEngine(OpenConnection open, std::filesystem::path data_folder, SyncListener listener)
    : open_(std::move(open)), data_folder_(std::move(data_folder)), listener_(std::move(listener)),
      status_(off_status()) {
  // The thread starts in the body, after every member it reads has been initialised.
  thread_ = std::thread([this] { run(); });
}

SyncEngine::~SyncEngine() { join(); }

void SyncEngine::start() {
  {
    const std::lock_guard lock(mutex_);
    restart_ = true;
  }
  wake_.notify_all();
}

void SyncEngine::use_folder(std::filesystem::path folder) {
  // Creation errors are ignored here. The path is stored absolute and normalized so it compares
  // with the worker's folder, and run reads it only when it takes up a restart, so it applies from
  // the next start().
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::lock_guard lock(mutex_);
  given_folder_ = std::filesystem::absolute(folder, ignored).lexically_normal();
}

void SyncEngine::post(Task task) {
  {
    const std::lock_guard lock(mutex_);
    // After stop the task is not queued: it runs below on the caller's thread with a null worker,
    // so every task is still answered once.
    if (!stopped_) {
      tasks_.push_back(std::move(task));
      task = nullptr;
    }
  }
  if (task) {
    task(nullptr);
    return;
  }
  wake_.notify_all();
}

nlohmann::json SyncEngine::status() const {
  const std::lock_guard lock(mutex_);
  return status_;
}

void SyncEngine::stop() {
  std::deque<Task> left;
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

void SyncEngine::join() {
  stop();
  // join_mutex_ keeps two callers, such as join and then the destructor, from joining at once; the
  // later one finds the thread no longer joinable.
  const std::lock_guard joining(join_mutex_);
  if (thread_.joinable()) thread_.join();
}

void SyncEngine::run() {
  lower_priority();
  std::unique_ptr<database::Connection> connection;
  std::unique_ptr<database::HostStatements> host;
  std::unique_ptr<SyncWorker> worker;
  SyncListener listener = listener_;
  // The worker gets a copy of the listener whose status callback updates the copy read by
  // status(), logs each change of state, then passes the status on outside the lock.
  listener.status = [this](const nlohmann::json& status) {
    {
      const std::lock_guard lock(mutex_);
      if (status["state"] != status_["state"]) log::info("sync: " + status["state"].get<std::string>());
      status_ = status;
    }
    if (listener_.status) listener_.status(status);
  };
  bool more = false;
  for (;;) {
    std::deque<Task> tasks;
    bool reopen = false;
    std::optional<std::filesystem::path> given;
    {
      std::unique_lock lock(mutex_);
      // While the last step reported more work the wait is zero, otherwise up to kTick, ending
      // early on stop, restart or a queued task.
      wake_.wait_for(lock, more ? std::chrono::milliseconds(0) : kTick,
                     [this] { return stopped_ || restart_ || !tasks_.empty(); });
      // On stop the queued tasks are taken and the worker is dropped first, so each task is
      // answered with null.
      if (stopped_) {
        tasks = std::move(tasks_);
        lock.unlock();
        worker.reset();
        for (Task& task : tasks) task(nullptr);
        return;
      }
      reopen = std::exchange(restart_, false);
      tasks = std::exchange(tasks_, {});
      if (reopen) given = given_folder_;
    }
    // Another load of the same app.db (the page's, after the engine's own at
    // start) leaves a working engine as it is: its watcher missed nothing,
    // and a reconcile of a large folder costs seconds.
    if (reopen && worker && connection->alive()) reopen = false;
    if (reopen) {
      // The worker and the statements are built on *connection, so they go before it.
      worker.reset();
      host.reset();
      connection.reset();
      auto opened = open_();
      // When opening fails, the worker stays null and tasks receive null until a later start().
      if (!opened) {
        log::error("sync: opening app.db for the sync folder failed: " + opened.error());
      } else {
        connection = std::move(opened.value());
        host = std::make_unique<database::HostStatements>(*connection);
        worker = std::make_unique<SyncWorker>(*connection, data_folder_, listener);
        auto taken = worker->open();
        // A failed worker open is only logged; the worker is kept and still stepped.
        if (!taken) log::error("sync: " + taken.error());
        const auto folder = worker->status()["folder"];
        // The given folder is chosen only when it differs from the one the worker reports, so a
        // restart keeps a folder already in use.
        if (given && !(folder.is_string() && folder.get<std::string>() == given->string())) {
          auto chosen = worker->choose(*given);
          if (!chosen) log::error("sync: " + chosen.error());
          else if (chosen->contains("refused")) log::error("sync: the folder was refused: " + chosen->dump());
        }
      }
    }
    // Tasks run after any reopen, so they see the new worker.
    for (Task& task : tasks) task(worker.get());
    more = worker ? worker->step(SyncWorker::Clock::now()) : false;
  }
}

}  // namespace lumra::sync
