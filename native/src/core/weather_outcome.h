// What a weather question found out, as the chat's answer reads it: a report, or why there is
// none. The weather lookup (the online services) fills it; the chat only words it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace purrwick {

struct Services;
class SharedState;

// Where the reported place came from.
enum class PlaceSource {
  kNamed,            // the place named in the question
  kWindowsLocation,  // the system's own position fix
  kSavedPlace,       // the last place asked about, because no position fix came
};

struct WeatherReport {
  std::string place;        // display name
  std::string description;  // the word for the weather code
  double temperature_c = 0;
  double feels_like_c = 0;
  double wind_kmh = 0;
  double high_c = 0;
  double low_c = 0;
  std::uint8_t humidity_percent = 0;
  std::optional<std::uint8_t> rain_chance_percent;
  std::uint32_t age_minutes = 0;    // 0: fetched for this question
  bool stale_rate_limited = false;  // an older forecast, because the service refused a new one
  PlaceSource place_source = PlaceSource::kNamed;
};

// No place named, no position fix and no saved place.
struct NoLocation {};
// A named place was not found while online; `name` is the place words, single-spaced.
struct PlaceNotFound {
  std::string name;
};
// Offline, or the forecast request failed (not for too many requests) and nothing is cached.
struct Unreachable {};
// The service refused for too many requests and nothing usable is cached.
struct RateLimited {};

using WeatherOutcome =
    std::variant<NoLocation, PlaceNotFound, Unreachable, RateLimited, WeatherReport>;

// The lookup a weather question runs, without the state's lock held (it takes the lock itself,
// briefly, for the saved place). May block for seconds.
using WeatherLookup = WeatherOutcome (*)(Services& app, SharedState& state, std::string_view question);

}  // namespace purrwick
