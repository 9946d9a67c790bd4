#include "history/history_upkeep.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "database/connection.hpp"
#include "history/history_store.hpp"
#include "history/retention.hpp"

namespace lumra::history {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kSubject = "sqlite:app.db";
// Removals per transaction: each may re-encode one neighbour.
constexpr std::size_t kRemovalsPerStep = 16;
// Trashed notes whose words leave the search index per transaction: a few
// milliseconds each for notes of a few kilobytes.
constexpr std::int64_t kForgottenPerStep = 32;

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The thread yields the processor to anything else that wants it.
void lower_priority() {
  sched_param parameters{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters) != 0) {
    log::debug("history: idle scheduling refused; packing runs at normal priority");
  }
}

// Runs jobs one at a time on a thread of its own, which keeps the
// priority of the thread that made it: the upkeep makes it before it lowers
// its own, and runs through it the short parts that hold the write lock, so
// a step never keeps a save waiting while the idle thread waits for the
// processor.
class PriorityKeeper {
 public:
  PriorityKeeper() : thread_([this] { serve(); }) {}
  ~PriorityKeeper() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  PriorityKeeper(const PriorityKeeper&) = delete;
  PriorityKeeper& operator=(const PriorityKeeper&) = delete;

  void run(const std::function<void()>& job) {
    std::unique_lock lock(mutex_);
    job_ = &job;
    done_ = false;
    wake_.notify_all();
    wake_.wait(lock, [this] { return done_; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return closed_ || job_ != nullptr; });
      if (job_ == nullptr) return;
      const std::function<void()>* job = std::exchange(job_, nullptr);
      lock.unlock();
      (*job)();
      lock.lock();
      done_ = true;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<void()>* job_ = nullptr;
  bool done_ = false;
  bool closed_ = false;
  std::thread thread_;  // last: it starts serving at once
};

// Progress of one pass, sent only once the pass has run for a while (a
// pass of a few versions says nothing), then at most every
// database::kProgressInterval and at each step's end.
class PassReport {
 public:
  PassReport(const database::ProgressSink& sink, std::chrono::milliseconds after, int steps)
      : sink_(sink), after_(after), steps_(steps), started_(Clock::now()) {}

  void step(int number, const char* name, std::int64_t done, std::int64_t total, const char* unit) {
    if (!sink_) return;
    const auto now = Clock::now();
    if (now - started_ < after_) return;
    if (done != total && now - sent_ < database::kProgressInterval) return;
    sent_ = now;
    sink_({"history upkeep", std::string(kSubject), name, number, steps_, done, total, unit});
  }
  double seconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

 private:
  const database::ProgressSink& sink_;
  std::chrono::milliseconds after_;
  int steps_;
  Clock::time_point started_;
  Clock::time_point sent_;
};

}  // namespace

HistoryUpkeep::HistoryUpkeep(OpenConnection open, database::ProgressSink progress,
                             std::function<void(std::int64_t)> removed, UpkeepSettings settings)
    : open_(std::move(open)), progress_(std::move(progress)), removed_(std::move(removed)), settings_(settings) {
  thread_ = std::thread([this] { run(); });
}

HistoryUpkeep::~HistoryUpkeep() { join(); }

void HistoryUpkeep::join() {
  stop();
  const std::lock_guard joining(join_mutex_);
  if (thread_.joinable()) thread_.join();
}

void HistoryUpkeep::start() {
  {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    // The first load opens the connection; a later one (the page loads
    // app.db again) keeps it and the packing's place, and only asks for the
    // retention, which the user's settings may have changed.
    if (!started_) {
      started_ = true;
      restart_ = true;
    } else {
      retention_asked_ = true;
    }
  }
  wake_.notify_all();
}

void HistoryUpkeep::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

bool HistoryUpkeep::wait(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, time, [this] { return stopped_ || restart_ || retention_asked_; });
  return !stopped_;
}

bool HistoryUpkeep::stopping() {
  const std::lock_guard lock(mutex_);
  return stopped_ || restart_;
}

void HistoryUpkeep::run() {
  PriorityKeeper writes;
  lower_priority();
  std::unique_ptr<database::Connection> connection;
  std::unique_ptr<HistoryStore> store;
  std::int64_t packed_through = 0;
  Clock::time_point retention_due;

  auto remove_in_steps = [&](std::span<const std::int64_t> ids) -> std::int64_t {
    std::int64_t removed = 0;
    for (std::size_t at = 0; at < ids.size() && !stopping(); at += kRemovalsPerStep) {
      auto step = store->remove(ids.subspan(at, std::min(kRemovalsPerStep, ids.size() - at)));
      if (!step) {
        log::error("history: removing old versions failed: " + step.error());
        break;
      }
      removed += step.value();
      std::this_thread::sleep_for(settings_.pause);
    }
    return removed;
  };

  auto setting = [&](std::string_view name, std::int64_t fallback) {
    auto value = store->setting(name, fallback);
    if (!value) log::error("history: reading the setting " + std::string(name) + " failed: " + value.error());
    return std::max<std::int64_t>(value ? value.value() : fallback, 0);
  };

  // Thins every note's versions by the retention, then empties the Trash of
  // entries past their time.
  auto keep_by_retention = [&] {
    PassReport report(progress_, settings_.report_after, 2);
    const std::int64_t now = now_seconds();
    const std::int64_t keep_all_days = setting("keep_all_days", kDefaultKeepAllDays);
    const std::int64_t trash_days = setting("trash_days", kDefaultTrashDays);
    std::int64_t removed = 0;
    auto notes = store->notes_with_versions_before(now - keep_all_days * kDaySeconds);
    if (!notes) log::error("history: listing notes for the retention failed: " + notes.error());
    const auto note_count = notes ? static_cast<std::int64_t>(notes->size()) : 0;
    for (std::int64_t i = 0; i < note_count && !stopping(); ++i) {
      report.step(1, "retention", i, note_count, "notes");
      auto versions = store->dated_versions(notes.value()[static_cast<std::size_t>(i)]);
      if (!versions) {
        log::error("history: reading versions for the retention failed: " + versions.error());
        continue;
      }
      std::vector<DatedVersion> dated;
      dated.reserve(versions->size());
      for (const auto& version : versions.value()) dated.push_back({version.id, version.replaced});
      const auto past = versions_past_retention(dated, now, keep_all_days);
      removed += remove_in_steps(past);
    }
    report.step(1, "retention", note_count, note_count, "notes");
    const std::int64_t trash_cutoff = now - trash_days * kDaySeconds;
    auto entries = store->trash_entries_before(trash_cutoff);
    if (!entries) log::error("history: listing old Trash entries failed: " + entries.error());
    const auto entry_count = entries ? static_cast<std::int64_t>(entries->size()) : 0;
    for (std::int64_t i = 0; i < entry_count && !stopping(); ++i) {
      report.step(2, "trash", i, entry_count, "notes");
      auto emptied = store->empty_trash_entry(entries.value()[static_cast<std::size_t>(i)], trash_cutoff);
      if (!emptied) {
        log::error("history: emptying an old Trash entry failed: " + emptied.error());
        break;
      }
      removed += emptied.value();
      std::this_thread::sleep_for(settings_.pause);
    }
    report.step(2, "trash", entry_count, entry_count, "notes");
    if (removed > 0) {
      log::info("history: removed " + std::to_string(removed) + " old versions and " + std::to_string(entry_count) +
                " Trash entries in " + std::to_string(report.seconds()) + " s");
      if (removed_) removed_(removed);
    }
  };

  // Packs the plain versions of the notes that got a version since the last
  // pass (every note on the first), a few per transaction.
  auto pack_new_versions = [&] {
    auto candidates = store->plain_versions(packed_through);
    if (!candidates) {
      log::error("history: listing versions to pack failed: " + candidates.error());
      return;
    }
    const std::span<const std::int64_t> ids = candidates->ids;
    const auto total = static_cast<std::int64_t>(ids.size());
    PassReport report(progress_, settings_.report_after, 1);
    std::int64_t packed = 0;
    bool complete = true;
    for (std::size_t at = 0; at < ids.size(); at += settings_.versions_per_step) {
      if (stopping()) {
        complete = false;
        break;
      }
      report.step(1, "packing", static_cast<std::int64_t>(at), total, "versions");
      auto step = store->pack(ids.subspan(at, std::min(settings_.versions_per_step, ids.size() - at)));
      if (!step) {
        // Busy for longer than the timeout, or a damaged version: the next
        // pass tries again from the same place.
        log::error("history: packing versions failed: " + step.error());
        complete = false;
        break;
      }
      packed += step.value();
      std::this_thread::sleep_for(settings_.pause);
    }
    if (complete) {
      report.step(1, "packing", total, total, "versions");
      packed_through = candidates->through;
    }
    if (packed > 0) {
      log::info("history: packed " + std::to_string(packed) + " versions in " + std::to_string(report.seconds()) + " s");
    }
  };

  // Takes the words of trashed notes out of the search index, a few notes
  // per transaction, until none wait.
  auto forget_trashed = [&] {
    auto waiting = store->waiting_in_search();
    if (!waiting) {
      log::error("history: counting trashed notes in the search index failed: " + waiting.error());
      return;
    }
    if (waiting.value() == 0) return;
    PassReport report(progress_, settings_.report_after, 1);
    std::int64_t forgotten = 0;
    while (!stopping()) {
      report.step(1, "search index", forgotten, std::max(forgotten, waiting.value()), "notes");
      auto step = store->forget_in_search(kForgottenPerStep);
      if (!step) {
        log::error("history: removing trashed notes from the search index failed: " + step.error());
        break;
      }
      if (step.value() == 0) {
        report.step(1, "search index", forgotten, forgotten, "notes");
        break;
      }
      forgotten += step.value();
      std::this_thread::sleep_for(settings_.pause);
    }
    if (forgotten > 0) {
      log::info("history: removed " + std::to_string(forgotten) + " trashed notes from the search index in " +
                std::to_string(report.seconds()) + " s");
    }
  };

  // Gives the pages that packing, removals and the Trash freed back to the
  // file system, a few per transaction, so app.db shrinks as history is
  // packed rather than at the next VACUUM.
  auto release_free_pages = [&] {
    std::int64_t released = 0;
    while (!stopping()) {
      auto step = store->release_free_pages();
      if (!step) {
        log::error("history: giving free pages back failed: " + step.error());
        break;
      }
      if (step.value() == 0) break;
      released += step.value();
      std::this_thread::sleep_for(settings_.pause);
    }
    if (released > 0) log::debug("history: gave " + std::to_string(released) + " free pages back");
  };

  Clock::time_point packing_due;
  for (;;) {
    bool reopen = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopped_ || started_; });
      if (stopped_) return;
      reopen = std::exchange(restart_, false);
      if (std::exchange(retention_asked_, false)) retention_due = Clock::now();
    }
    if (reopen || !store) {
      store.reset();
      connection.reset();
      auto opened = open_();
      if (!opened) {
        log::error("history: opening app.db for the background work failed: " + opened.error());
        if (!wait(settings_.look_every)) return;
        continue;
      }
      connection = std::move(opened.value());
      store = std::make_unique<HistoryStore>(*connection);
      store->run_writes_with([&writes](const std::function<void()>& job) { writes.run(job); });
      packed_through = 0;
      retention_due = Clock::now();
      packing_due = Clock::now();
    }
    forget_trashed();
    if (Clock::now() >= retention_due) {
      keep_by_retention();
      retention_due = Clock::now() + settings_.retention_every;
    }
    if (!stopping() && Clock::now() >= packing_due) {
      pack_new_versions();
      packing_due = Clock::now() + settings_.look_every;
      if (!stopping()) release_free_pages();
    }
    if (!wait(std::min(settings_.look_every, settings_.look_for_trashed))) return;
  }
}

}  // namespace lumra::history
