/*
 * Builds the progress sink that forwards every database work report to the page as an event and
 * writes a throttled copy to the log. The sink keeps one mutex-guarded state across calls, so the
 * logging decision sees the last logged step, subject and time whichever thread reports.
 */
#include "app/work_progress.hpp"

#include <chrono>
#include <mutex>
#include <utility>

#include "core/log.hpp"

namespace lumra::app {
namespace {

constexpr std::chrono::seconds kLogInterval{1};

// For example, work "import", subject "notes", step 2 of 3 "copy" with 40 of 100 rows gives
// "import of notes, step 2 of 3 (copy): 40 of 100 rows"; the counts are left out when total is 0.
std::string log_line(const database::WorkProgress& progress) {
  std::string line = progress.work;
  line += " of ";
  line += progress.subject;
  line += ", step ";
  line += std::to_string(progress.step_number);
  line += " of ";
  line += std::to_string(progress.steps);
  line += " (";
  line += progress.step;
  line += ")";
  if (progress.total > 0) {
    line += ": ";
    line += std::to_string(progress.done);
    line += " of ";
    line += std::to_string(progress.total);
    line += ' ';
    line += progress.unit;
  }
  return line;
}

}  // namespace

nlohmann::json work_progress_data(const database::WorkProgress& progress) {
  return {{"work", progress.work},         {"subject", progress.subject}, {"step", progress.step},
          {"stepNumber", progress.step_number}, {"steps", progress.steps},     {"done", progress.done},
          {"total", progress.total},       {"unit", progress.unit}};
}

database::ProgressSink work_progress_reporter(std::shared_ptr<bridge::EventHub> events) {
  struct LogState {
    std::mutex mutex;
    std::chrono::steady_clock::time_point logged;
    int step_number = 0;
    std::string subject;
  };
  auto state = std::make_shared<LogState>();
  return [events = std::move(events), state](const database::WorkProgress& progress) {
    events->publish(std::string(kWorkProgressEvent), work_progress_data(progress));
    const auto now = std::chrono::steady_clock::now();
    {
      const std::lock_guard lock(state->mutex);
      // A line is logged when the step or subject changes, when a counted step reaches its total,
      // or when a second has passed since the last line; other reports are only published.
      const bool new_step = progress.step_number != state->step_number || progress.subject != state->subject;
      const bool step_end = progress.total > 0 && progress.done == progress.total;
      if (!new_step && !step_end && now - state->logged < kLogInterval) return;
      state->logged = now;
      state->step_number = progress.step_number;
      state->subject = progress.subject;
    }
    // The log write happens after the lock is released, so it does not hold up other reporters.
    log::info(log_line(progress));
  };
}

}  // namespace lumra::app
