#include "online/weather_lookup.h"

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
    // Under the lock, so this write never races the other writers of config.json; a failed
    // write leaves the place in memory until the next good write, and a notice.
    store_config_or_notice(*s);
  };
  return weather.lookup(question);
}

}  // namespace purrwick
