/*
 * Resolves a question to coordinates in a fixed order, a named place, then the current position,
 * then the saved place, and turns them into a report or a failure outcome. Each place found ends
 * in report(), which serves a fresh cached forecast, else fetches one, else falls back on an older
 * one. Connectivity is read once per lookup and passed down, so all steps of a question act on the
 * same view. No cache lock is held during a request, so two lookups may fetch the same forecast
 * and the later write wins.
 */
#include "online/weather.h"

#include <chrono>

#include "build_settings.h"
#include "config/sanitise.h"
#include "text/unicode.h"
#include "util/diagnostics.h"

namespace purrwick {

WeatherHosts default_weather_hosts() {
  return {std::string(build_settings::kGeocodingHost), std::string(build_settings::kForecastHost),
          std::string(build_settings::kReverseGeocodingHost)};
}

WeatherCaches& weather_caches() {
  // Built on first use, thread-safely, and alive until the process exits, so Weather objects can
  // hold a reference to it.
  static WeatherCaches caches;
  return caches;
}

std::int64_t Weather::age_seconds(Instant then) const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - then).count();
}

WeatherOutcome Weather::lookup(std::string_view question) {
  // Without a route out nothing is asked: the answer says so at once instead of after the
  // connection limit, unless a forecast at hand can stand in.
  const bool online = !connected || connected();
  const std::string place = place_text(place_words(question));
  if (!place.empty()) {
    // The forecast cache is keyed by coordinates, and a name cannot be turned into coordinates
    // offline, so a cached forecast is no help here.
    if (!online) return Unreachable{};
    HttpsResponse r = https_.get(hosts_.geocoding, place_search_path(place));
    // No answer, an error status or a body that is not the service's: the service could not be
    // asked, which says nothing about the place.
    const std::string* body = https_body(r);
    if (!body) return Unreachable{};
    PlaceSearchAnswer answer = read_place_search(*body);
    if (!answer.answered) return Unreachable{};
    if (!answer.place) return PlaceNotFound{place};
    const FoundPlace& found = *answer.place;
    if (save_place) {
      // Saved as the configuration keeps it, so the next start has nothing to shorten.
      Place saved{found.label, found.latitude, found.longitude};
      truncate_chars(saved.name, kMaxPlaceNameChars);
      save_place(saved);
    }
    // The report shows the full label; only the saved copy was cut. The place stays saved even if
    // this forecast fails.
    return report(found.label, found.latitude, found.longitude, PlaceSource::kNamed, online);
  }
  if (auto here = current_position(online)) {
    return report(here->label, here->latitude, here->longitude, PlaceSource::kWindowsLocation,
                  online);
  }
  if (auto saved = usable_saved_place())
    return report(saved->name, saved->lat, saved->lon, PlaceSource::kSavedPlace, online);
  return NoLocation{};
}

std::optional<Weather::Located> Weather::current_position(bool online) {
  std::optional<Located> cached;
  {
    std::lock_guard lock(caches_.location_mutex_);
    cached = caches_.location_;
  }
  // Past the limit the old fix is out of use, even if the locator then gives nothing; the lookup
  // goes on to the saved place instead.
  if (cached && age_seconds(cached->taken) < kPositionReuseSeconds) return cached;
  if (!locator_) return std::nullopt;
  std::optional<Position> fix;
  try {
    fix = locator_->locate(kLocateLimit);
  } catch (...) {
    diagnose_caught("the locator");
    fix.reset();  // a locator that fails gives no position
  }
  if (!fix || !valid_position(fix->latitude, fix->longitude)) return std::nullopt;
  Located here{std::string(kWhereYouAre), fix->latitude, fix->longitude, clock_.now()};
  // Unnamed for want of a route, it is not kept: the next question with one names it.
  if (!online) return here;
  HttpsResponse r = https_.get(hosts_.reverse, reverse_geocode_path(fix->latitude, fix->longitude));
  // When naming fails, the generic label stays and the position is cached with it.
  if (const std::string* body = https_body(r)) here.label = read_reverse_label(*body);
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
  // Singled out before the body test so that a rate limit gets its own outcome; the other
  // failures, an unreadable body included, all become kUnreachable.
  if (https_status(r) == 429) return FetchFailure::kRateLimited;
  const std::string* body = https_body(r);
  if (!body) return FetchFailure::kUnreachable;
  std::optional<Forecast> f = read_forecast(*body);
  if (!f) return FetchFailure::kUnreachable;
  return *f;
}

WeatherOutcome Weather::report(std::string label, double latitude, double longitude,
                               PlaceSource source, bool online) {
  // The key rounds to two decimals, as the request does, so 48.856 and 48.861 share the entry for
  // 48.86.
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
    // Whole minutes, rounded down: 599 s is reported as 9. A negative age, should the clock step
    // back, is held at 0 before the unsigned cast.
    age_minutes = static_cast<std::uint32_t>(std::max<std::int64_t>(age, 0) / 60);
  } else {
    // Starting as a failure sends the offline case down the same fallback path as a failed
    // request.
    std::variant<Forecast, FetchFailure> fetched = FetchFailure::kUnreachable;
    if (online) fetched = fetch_forecast(latitude, longitude);
    if (const Forecast* f = std::get_if<Forecast>(&fetched)) {
      forecast = *f;
      std::lock_guard lock(caches_.forecast_mutex_);
      caches_.forecasts_[key] = Cached{*f, clock_.now()};
    } else {
      const FetchFailure failure = std::get<FetchFailure>(fetched);
      // The limit itself still serves: a forecast aged 21599 s stands in as 359 minutes old, one
      // aged 21600 s does not. Without a usable entry the kind of failure decides the outcome.
      if (!cached || age > kForecastStaleSeconds) {
        if (failure == FetchFailure::kRateLimited) return RateLimited{};
        return Unreachable{};
      }
      forecast = cached->forecast;
      age_minutes = static_cast<std::uint32_t>(std::max<std::int64_t>(age, 0) / 60);
      // Lets the reader of the report tell an old forecast served because of a rate limit from one
      // served for want of a connection or a usable answer.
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
