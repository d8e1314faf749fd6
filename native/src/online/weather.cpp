#include "online/weather.h"

#include <chrono>

namespace purrwick {

#ifndef PURRWICK_GEOCODING_HOST
#define PURRWICK_GEOCODING_HOST "geocoding-api.open-meteo.com"
#endif
#ifndef PURRWICK_FORECAST_HOST
#define PURRWICK_FORECAST_HOST "api.open-meteo.com"
#endif
#ifndef PURRWICK_REVERSE_GEOCODING_HOST
#define PURRWICK_REVERSE_GEOCODING_HOST "api.bigdatacloud.net"
#endif

WeatherHosts default_weather_hosts() {
  return {PURRWICK_GEOCODING_HOST, PURRWICK_FORECAST_HOST, PURRWICK_REVERSE_GEOCODING_HOST};
}

WeatherCaches& weather_caches() {
  static WeatherCaches caches;
  return caches;
}

std::int64_t Weather::age_seconds(Instant then) const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - then).count();
}

WeatherOutcome Weather::lookup(std::string_view question) {
  const std::string place = place_text(place_words(question));
  if (!place.empty()) {
    std::optional<FoundPlace> found;
    HttpsResponse r = https_.get(hosts_.geocoding, place_search_path(place));
    if (const std::string* body = https_body(r)) found = read_place_search(*body);
    if (!found) {
      if (!connected || connected()) return PlaceNotFound{place};
      return Unreachable{};
    }
    if (save_place) save_place(Place{found->label, found->latitude, found->longitude});
    return report(found->label, found->latitude, found->longitude, PlaceSource::kNamed);
  }
  if (auto here = current_position())
    return report(here->label, here->latitude, here->longitude, PlaceSource::kWindowsLocation);
  if (auto saved = usable_saved_place())
    return report(saved->name, saved->lat, saved->lon, PlaceSource::kSavedPlace);
  return NoLocation{};
}

std::optional<Weather::Located> Weather::current_position() {
  std::optional<Located> cached;
  {
    std::lock_guard lock(caches_.location_mutex_);
    cached = caches_.location_;
  }
  if (cached && age_seconds(cached->taken) < kPositionReuseSeconds) return cached;
  if (!locator_) return std::nullopt;
  std::optional<Position> fix;
  try {
    fix = locator_->locate(kLocateLimit);
  } catch (...) {
    fix.reset();  // a locator that fails gives no position
  }
  if (!fix || !valid_position(fix->latitude, fix->longitude)) return std::nullopt;
  std::string label(kWhereYouAre);
  HttpsResponse r = https_.get(hosts_.reverse, reverse_geocode_path(fix->latitude, fix->longitude));
  if (const std::string* body = https_body(r)) label = read_reverse_label(*body);
  Located here{std::move(label), fix->latitude, fix->longitude, clock_.now()};
  {
    std::lock_guard lock(caches_.location_mutex_);
    caches_.location_ = here;
  }
  return here;
}

std::optional<Place> Weather::usable_saved_place() {
  if (!saved_place) return std::nullopt;
  std::optional<Place> saved = saved_place();
  // A hand-edited file may hold anything: coordinates out of range never reach a request.
  if (saved && !valid_position(saved->lat, saved->lon)) saved.reset();
  return saved;
}

std::variant<Forecast, Weather::FetchFailure> Weather::fetch_forecast(double latitude,
                                                                      double longitude) {
  HttpsResponse r = https_.get(hosts_.forecast, forecast_path(latitude, longitude));
  if (https_status(r) == 429) return FetchFailure::kRateLimited;
  const std::string* body = https_body(r);
  if (!body) return FetchFailure::kUnreachable;
  std::optional<Forecast> f = read_forecast(*body);
  if (!f) return FetchFailure::kUnreachable;
  return *f;
}

WeatherOutcome Weather::report(std::string label, double latitude, double longitude,
                               PlaceSource source) {
  const std::string key = forecast_key(latitude, longitude);
  std::optional<Cached> cached;
  {
    std::lock_guard lock(caches_.forecast_mutex_);
    if (auto it = caches_.forecasts_.find(key); it != caches_.forecasts_.end()) cached = it->second;
  }
  Forecast forecast;
  std::uint32_t age_minutes = 0;
  bool stale_rate_limited = false;
  const std::int64_t age = cached ? age_seconds(cached->fetched) : 0;
  if (cached && age < kForecastReuseSeconds) {
    forecast = cached->forecast;
    age_minutes = static_cast<std::uint32_t>(std::max<std::int64_t>(age, 0) / 60);
  } else {
    auto fetched = fetch_forecast(latitude, longitude);
    if (const Forecast* f = std::get_if<Forecast>(&fetched)) {
      forecast = *f;
      std::lock_guard lock(caches_.forecast_mutex_);
      caches_.forecasts_[key] = Cached{*f, clock_.now()};
    } else {
      const FetchFailure failure = std::get<FetchFailure>(fetched);
      if (!cached || age > kForecastStaleSeconds) {
        if (failure == FetchFailure::kRateLimited) return RateLimited{};
        return Unreachable{};
      }
      forecast = cached->forecast;
      age_minutes = static_cast<std::uint32_t>(std::max<std::int64_t>(age, 0) / 60);
      stale_rate_limited = failure == FetchFailure::kRateLimited;
    }
  }
  WeatherReport report;
  report.place = std::move(label);
  report.description = std::string(weather_word(forecast.weather_code));
  report.temperature_c = forecast.temperature;
  report.feels_like_c = forecast.feels_like;
  report.wind_kmh = forecast.wind;
  report.high_c = forecast.high;
  report.low_c = forecast.low;
  report.humidity_percent = forecast.humidity;
  report.rain_chance_percent = forecast.rain_chance;
  report.age_minutes = age_minutes;
  report.stale_rate_limited = stale_rate_limited;
  report.place_source = source;
  return report;
}

}  // namespace purrwick
