// Time as the program sees it: two monotonic readings, the local wall clock for reminders,
// bedtime and stamps, and sleeping. Injected everywhere so that tests never sleep.
//
// `now()` keeps counting while the machine is suspended: a 25-minute session, a snooze, the
// water interval and the pause after a close are minutes of the user's day, sleep included.
// `awake_now()` stops while it is suspended: time spent in front of a watched site, and the
// age of a cached browser address, do not grow while nobody can look at the screen. The two are
// different types, so one cannot be subtracted from the other.
#pragma once

#include <chrono>
#include <cstdint>

namespace purrwick {

using Instant = std::chrono::steady_clock::time_point;
using Millis = std::chrono::milliseconds;

// The clock of awake_now(): only a tag for its time points.
struct AwakeTime {
  using rep = std::int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<AwakeTime>;
  static constexpr bool is_steady = true;
};
using AwakeInstant = AwakeTime::time_point;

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
  // Counts suspended time.
  virtual Instant now() const = 0;
  // Stops while the machine is suspended.
  virtual AwakeInstant awake_now() const = 0;
  // Local wall-clock time in the zone in force at the moment of the call.
  virtual LocalTime local_now() const = 0;
  virtual void sleep_for(Millis duration) = 0;
};

}  // namespace purrwick
