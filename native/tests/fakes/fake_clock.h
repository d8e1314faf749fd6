// A clock for tests: time moves only when a test advances it or when code sleeps on it, so
// loops with sleeps run in microseconds; suspend() moves only the reading that counts a
// suspended machine. Safe to use from several threads.
#pragma once

#include <mutex>

#include "platform/clock.h"

namespace purrwick::testing {

class FakeClock : public Clock {
 public:
  Instant now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  AwakeInstant awake_now() const override {
    std::lock_guard lock(mutex_);
    return awake_;
  }
  LocalTime local_now() const override {
    std::lock_guard lock(mutex_);
    return local_;
  }
  void sleep_for(Millis duration) override {
    std::lock_guard lock(mutex_);
    now_ += duration;
    awake_ += duration;
    ++sleeps_;
  }

  void advance(Millis duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
    awake_ += duration;
  }
  // The machine sleeps for a while: now() moves on, awake_now() does not.
  void suspend(Millis duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
  }
  void set_local(LocalTime local) {
    std::lock_guard lock(mutex_);
    local_ = local;
  }
  int sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  mutable std::mutex mutex_;
  // Far from the epoch, so that "now minus a while" never underflows.
  Instant now_ = Instant{} + std::chrono::hours(1000);
  AwakeInstant awake_ = AwakeInstant{} + std::chrono::hours(1000);
  LocalTime local_{2026, 12, 15, 12, 0, 0};
  int sleeps_ = 0;
};

}  // namespace purrwick::testing
