#include "linux/system/system_clock.h"

#include <time.h>

#include <thread>

namespace purrwick::linux_platform {

namespace {

std::chrono::nanoseconds reading(clockid_t id) {
  struct timespec ts {};
  clock_gettime(id, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

Instant SystemClock::now() const {
  return Instant(std::chrono::duration_cast<Instant::duration>(reading(CLOCK_BOOTTIME)));
}

AwakeInstant SystemClock::awake_now() const { return AwakeInstant(reading(CLOCK_MONOTONIC)); }

LocalTime SystemClock::local_now() const {
  time_t t = time(nullptr);
  struct tm tm {};
  // localtime_r reads the zone once per process; tzset reads it again when TZ or the system's
  // zone file has changed since (after travel, or a zone picked in the system settings).
  tzset();
  localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SystemClock::sleep_for(Millis duration) { std::this_thread::sleep_for(duration); }

}  // namespace purrwick::linux_platform
