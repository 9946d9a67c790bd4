/*
 * Counts calls between enter and leave under one mutex. Closing refuses new entries, while
 * wait_until_answered blocks until the count drops to zero or the budget runs out.
 */
#include "bridge/admission.hpp"

namespace lumra::bridge {

bool Admission::enter() {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  ++running_;
  return true;
}

void Admission::leave() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) answered_.notify_all();
}

bool Admission::close() {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  closed_ = true;
  return true;
}

bool Admission::wait_until_answered(std::chrono::milliseconds budget) {
  std::unique_lock lock(mutex_);
  return answered_.wait_for(lock, budget, [this] { return running_ == 0; });
}

}  // namespace lumra::bridge
