#pragma once
// Where the reports of long host work go: to the page as "work-progress"
// host events, as they come (the database layer sends one at most every
// 100 ms), and to the log, one line about every second and at each step's
// start and end.

#include <memory>

#include "bridge/event_hub.hpp"
#include "database/progress.hpp"

namespace lumra::app {

inline constexpr std::string_view kWorkProgressEvent = "work-progress";

// The event's data: {work, subject, step, stepNumber, steps, done, total,
// unit}.
nlohmann::json work_progress_data(const database::WorkProgress& progress);

database::ProgressSink work_progress_reporter(std::shared_ptr<bridge::EventHub> events);

}  // namespace lumra::app
