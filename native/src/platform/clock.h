// Time as the program sees it: a monotonic clock for every duration, the local wall clock for
// reminders, bedtime and stamps, and sleeping. Injected everywhere so that tests never sleep.
#pragma once

#include <chrono>

namespace purrwick {

using Instant = std::chrono::steady_clock::time_point;
using Millis = std::chrono::milliseconds;

// Local wall-clock time, broken down.
struct LocalTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual LocalTime local_now() const = 0;
  virtual void sleep_for(Millis duration) = 0;
};

}  // namespace purrwick
