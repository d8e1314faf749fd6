// The machine's current position from the system's location service, if it has one and the
// user allows it. Safe from any thread; blocks for at most the limit given.
#pragma once

#include <optional>

#include "platform/clock.h"

namespace purrwick {

struct Position {
  double latitude = 0;   // degrees, -90 to 90
  double longitude = 0;  // degrees, -180 to 180
  bool operator==(const Position&) const = default;
};

class Locator {
 public:
  virtual ~Locator() = default;
  // A fix within the limit, or none: no service, access refused, no fix in time, or a fix
  // outside the valid ranges.
  virtual std::optional<Position> locate(Millis limit) = 0;
};

// True when both coordinates are finite and within ±90° latitude and ±180° longitude.
inline bool valid_position(double latitude, double longitude) {
  return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

}  // namespace purrwick
