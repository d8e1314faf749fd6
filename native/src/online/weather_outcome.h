// What a weather question found: the chat words each case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace purrwick {

enum class PlaceSource { kNamed, kWindowsLocation, kSavedPlace };  // kWindowsLocation: the
                                                                  // system's position fix

struct WeatherReport {
  std::string place;
  std::string description;
  double temperature_c = 0;
  double feels_like_c = 0;
  double wind_kmh = 0;
  double high_c = 0;
  double low_c = 0;
  std::uint8_t humidity_percent = 0;
  std::optional<std::uint8_t> rain_chance_percent;
  std::uint32_t age_minutes = 0;
  bool stale_rate_limited = false;
  PlaceSource place_source = PlaceSource::kNamed;
  bool operator==(const WeatherReport&) const = default;
};

struct NoLocation {
  bool operator==(const NoLocation&) const = default;
};
// The place words of the question, joined by single spaces.
struct PlaceNotFound {
  std::string name;
  bool operator==(const PlaceNotFound&) const = default;
};
struct Unreachable {
  bool operator==(const Unreachable&) const = default;
};
struct RateLimited {
  bool operator==(const RateLimited&) const = default;
};

using WeatherOutcome =
    std::variant<NoLocation, PlaceNotFound, Unreachable, RateLimited, WeatherReport>;

}  // namespace purrwick
