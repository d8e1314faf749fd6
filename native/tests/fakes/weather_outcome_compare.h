// Equality of the weather outcomes, for tests that compare whole outcomes.
#pragma once

#include <tuple>

#include "core/weather_outcome.h"

namespace purrwick {

// Two values of this outcome compare equal without a look at any member, so a test learns from it
// just which outcome came back.
inline bool operator==(const NoLocation&, const NoLocation&) { return true; }
inline bool operator==(const Unreachable&, const Unreachable&) { return true; }
inline bool operator==(const RateLimited&, const RateLimited&) { return true; }
inline bool operator==(const PlaceNotFound& a, const PlaceNotFound& b) { return a.name == b.name; }
inline bool operator==(const WeatherReport& a, const WeatherReport& b) {
  // std::tie binds references, so the members compare in order without copies, and numbers must
  // match exactly. A member missing from this list would not count towards equality.
  auto fields = [](const WeatherReport& r) {
    return std::tie(r.place, r.description, r.temperature_c, r.feels_like_c, r.wind_kmh, r.high_c,
                    r.low_c, r.humidity_percent, r.rain_chance_percent, r.age_minutes,
                    r.stale_rate_limited, r.place_source);
  };
  return fields(a) == fields(b);
}

}  // namespace purrwick
