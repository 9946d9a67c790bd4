/*
 * Queues picture fetches and runs them on up to four threads, each created on demand. Each thread
 * takes the front job, fetches it outside the lock and answers with the type and base64 data, or
 * with the error. stop() refuses later calls, answers every queued job with a refusal and raises
 * stopping_, which fetch_picture receives so running fetches can end early. join() stops and then
 * joins the threads. PictureFetcher owns this object through a shared pointer.
 */
#include "app/picture_commands.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/base64.hpp"
#include "core/json_text.hpp"
namespace lumra::app {
namespace {

// Fetches at once; a note with many pictures waits for a free one.
constexpr std::size_t kFetchThreads = 4;
// Fetches waiting at most; more are refused until some are answered.
constexpr std::size_t kMaxWaitingFetches = 256;

}  // namespace

class PictureFetches {
 public:
  explicit PictureFetches(net::PictureLimits limits) : limits_(limits) {}

  void fetch(std::string address, bridge::Answer answer) {
    std::string refusal;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) {
        refusal = "the application is closing: the call was not run";
      } else if (waiting_.size() >= kMaxWaitingFetches) {
        refusal = "too many pictures are waiting to be fetched; try again once they are shown";
      } else {
        waiting_.push_back({std::move(address), std::move(answer)});
        // A thread is created only while fewer than four exist and none is idle; otherwise the job
        // waits for a woken or finishing thread. For example, the first call finds 0 threads and 0
        // idle, so it spawns one.
        if (threads_.size() < kFetchThreads && idle_ == 0) {
          threads_.emplace_back([this] { work(); });
        } else {
          wake_.notify_one();
        }
        return;
      }
    }
    // The refusal is answered after the lock is released, so the callback never runs under the
    // mutex.
    answer(Error{refusal});
  }

  void stop() {
    std::deque<Job> dropped;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      stopping_ = true;
      dropped.swap(waiting_);
    }
    wake_.notify_all();
    for (auto& job : dropped) job.answer(Error{"the application is closing: the picture was not fetched"});
  }

  void join() {
    stop();
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  struct Job {
    std::string address;
    bridge::Answer answer;
  };

  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      // idle_ counts threads blocked in the wait, which fetch() reads under the same mutex to
      // decide whether to spawn a thread.
      ++idle_;
      wake_.wait(lock, [this] { return stopped_ || !waiting_.empty(); });
      --idle_;
      if (stopped_) return;
      Job job = std::move(waiting_.front());
      waiting_.pop_front();
      // The lock is released for the network fetch so other calls and stop() are not blocked.
      lock.unlock();
      auto picture = net::fetch_picture(job.address, limits_, &stopping_);
      if (picture) {
        nlohmann::json value = {{"type", picture->type}, {"data", base64(picture->bytes)}};
        job.answer(bridge::JsonText{json_text(value)});
      } else {
        job.answer(Error{picture.error()});
      }
      lock.lock();
    }
  }

  const net::PictureLimits limits_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> waiting_;
  std::vector<std::thread> threads_;  // added under the lock, joined at the end
  std::size_t idle_ = 0;
  bool stopped_ = false;
  // This flag is atomic because fetch_picture reads it outside the mutex, while stopped_ is only
  // read under the mutex.
  std::atomic<bool> stopping_ = false;
};

PictureFetcher::PictureFetcher(net::PictureLimits limits) : fetches_(std::make_shared<PictureFetches>(limits)) {}

PictureFetcher::~PictureFetcher() { fetches_->join(); }

void PictureFetcher::stop() { fetches_->stop(); }
void PictureFetcher::join() { fetches_->join(); }

bridge::CommandGroup picture_commands(PictureFetcher& fetcher) {
  bridge::CommandGroup group{"pictures", {}};
  bridge::Command fetch{"fetch", {{"url", bridge::ArgKind::Text}}, nullptr};
  // The handler captures a reference to the fetcher's PictureFetches, not a shared pointer.
  fetch.start = [&fetches = fetcher.fetches()](const nlohmann::json& args, bridge::Answer answer) {
    fetches.fetch(args.at("url").get<std::string>(), std::move(answer));
  };
  group.commands.push_back(std::move(fetch));
  return group;
}

}  // namespace lumra::app
