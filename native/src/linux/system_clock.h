// The real clock: steady_clock for durations, the C library's local time for the wall clock.
#pragma once

#include "platform/clock.h"

namespace purrwick::linux_platform {

class SystemClock : public Clock {
 public:
  Instant now() const override;
  LocalTime local_now() const override;
  void sleep_for(Millis duration) override;
};

}  // namespace purrwick::linux_platform
