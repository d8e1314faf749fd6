#include "online/weather_lookup.h"

#include "config/config_file.h"
#include "online/weather.h"

namespace purrwick {

std::string forecast_host() { return default_weather_hosts().forecast; }

WeatherOutcome weather_lookup(Services& app, SharedState& state, std::string_view question) {
  if (!app.https || !app.clock) return Unreachable{};
  Weather weather{*app.clock, *app.https, app.locator.get(), default_weather_hosts(),
                  weather_caches()};
  // No route out means no request (Weather::lookup): the answer says so at once instead of
  // after the connection limit.
  weather.connected = [&app] { return !app.machine || app.machine->internet_connected(); };
  weather.saved_place = [&] { return state.lock()->config.weather_place; };
  weather.save_place = [&](const Place& place) {
    auto s = state.lock();
    s->config.weather_place = place;
    // Under the lock, so this write never races the other writers of config.json.
    (void)write_config_file(s->config_dir, s->config);
  };
  return weather.lookup(question);
}

}  // namespace purrwick
