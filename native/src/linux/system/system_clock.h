// The real clock: CLOCK_BOOTTIME (counts suspend) and CLOCK_MONOTONIC (does not) for the two
// monotonic readings, the C library's local time, with the zone read again each time, for the
// wall clock.
#pragma once

#include "platform/clock.h"

namespace purrwick::linux_platform {

class SystemClock : public Clock {
 public:
  Instant now() const override;
  AwakeInstant awake_now() const override;
  LocalTime local_now() const override;
  void sleep_for(Millis duration) override;
};

}  // namespace purrwick::linux_platform
