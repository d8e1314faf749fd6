// The weather lookup: which place a question means (named, the current position, or the last
// place named), its forecast through two caches, and the outcome the chat words.
//
//   Weather weather{clock, https, locator, hosts, weather_caches()};
//   weather.connected = [&] { return machine.internet_connected(); };
//   weather.saved_place = [&] { ...lock; return config.weather_place; };
//   weather.save_place = [&](const Place& p) { ...lock; set it; write config.json; };
//   WeatherOutcome outcome = weather.lookup("weather in paris?");
//
// The caches (the last position, the forecasts) serve the whole process; each has a lock of its
// own, held only to copy or replace an entry, never together with another lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/config.h"
#include "core/weather_outcome.h"
#include "online/weather_rules.h"
#include "platform/clock.h"
#include "platform/https.h"
#include "platform/locator.h"

namespace purrwick {

// The services' hosts (build settings; tests give their own).
struct WeatherHosts {
  std::string geocoding;
  std::string forecast;
  std::string reverse;
};
WeatherHosts default_weather_hosts();

inline constexpr std::int64_t kPositionReuseSeconds = 1800;   // below: no new fix
inline constexpr std::int64_t kForecastReuseSeconds = 600;    // below: no request
inline constexpr std::int64_t kForecastStaleSeconds = 21599;  // at most: stands in on failure
inline constexpr Millis kLocateLimit{6000};

// The last position with its label, and the forecasts by rounded coordinates (never dropped).
class WeatherCaches {
 private:
  friend class Weather;
  struct Located {
    std::string label;
    double latitude = 0;
    double longitude = 0;
    Instant taken;
  };
  struct Cached {
    Forecast forecast;
    Instant fetched;
  };
  std::mutex location_mutex_;
  std::optional<Located> location_;
  std::mutex forecast_mutex_;
  std::map<std::string, Cached> forecasts_;
};
// The process's caches.
WeatherCaches& weather_caches();

class Weather {
 public:
  Weather(Clock& clock, Https& https, Locator* locator, WeatherHosts hosts, WeatherCaches& caches)
      : clock_(clock), https_(https), locator_(locator), hosts_(std::move(hosts)), caches_(caches) {}

  // Whether the machine has a route out. Without one no request is made: a forecast already
  // cached may still answer, anything else is unreachable. Unset counts as connected.
  std::function<bool()> connected;
  // The last place named (none when unset or when it holds no usable coordinates).
  std::function<std::optional<Place>()> saved_place;
  // Stores a named place that was found (before its forecast is asked), its name cut to what
  // the configuration keeps.
  std::function<void(const Place&)> save_place;

  WeatherOutcome lookup(std::string_view question);

  const WeatherHosts& hosts() const { return hosts_; }

 private:
  using Located = WeatherCaches::Located;
  using Cached = WeatherCaches::Cached;
  enum class FetchFailure { kRateLimited, kUnreachable };

  std::optional<Located> current_position(bool online);
  std::optional<Place> usable_saved_place();
  WeatherOutcome report(std::string label, double latitude, double longitude, PlaceSource source,
                        bool online);
  std::variant<Forecast, FetchFailure> fetch_forecast(double latitude, double longitude);
  std::int64_t age_seconds(Instant then) const;

  Clock& clock_;
  Https& https_;
  Locator* locator_;
  WeatherHosts hosts_;
  WeatherCaches& caches_;
};

}  // namespace purrwick
