/*
 * Supplies monotonic instants, local calendar time and a blocking sleep.
 */
#include "linux/system_clock.h"

#include <time.h>

#include <thread>

namespace purrwick::linux_platform {

Instant SystemClock::now() const { return std::chrono::steady_clock::now(); }

LocalTime SystemClock::local_now() const {
  time_t t = time(nullptr);
  struct tm tm {};
  localtime_r(&t, &tm);
  // struct tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SystemClock::sleep_for(Millis duration) { std::this_thread::sleep_for(duration); }

}  // namespace purrwick::linux_platform
