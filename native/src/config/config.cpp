/*
 * Supplies the default records, the two polling limits and the JSON forms of the configuration.
 * The JSON functions are thin calls into the json layer, so callers need only config.h and not the
 * field tables. The limits are worked out on each call and leave the record as it is.
 */
#include "config/config.h"

#include <algorithm>

#include "config/config_json.h"

namespace purrwick {

std::vector<Focus> default_sites() {
  return {
      Focus{"youtube.com/shorts", 20, true},
      Focus{"instagram.com/reels", 20, true},
  };
}

CatSettings default_cat_settings() { return CatSettings{}; }

BedtimeSettings default_bedtime() { return BedtimeSettings{}; }

Config default_config() { return Config{}; }

namespace {

std::chrono::milliseconds at_least(std::uint64_t ms, std::uint64_t floor) {
  // Capped far above any sane interval, so that the milliseconds never overflow.
  constexpr std::uint64_t kMax = std::uint64_t{1} << 30;
  // The floor is applied last, so it wins: with a floor of 250, 0 gives 250, 1000 stays 1000 and a
  // huge value gives 2^30 ms, about 12 days.
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::max(std::min(ms, kMax), floor)));
}

}  // namespace

std::chrono::milliseconds poll_period(const Config& config) {
  return at_least(config.poll_ms, 250);
}

std::chrono::milliseconds address_age_limit(const Config& config) {
  return at_least(config.url_poll_ms, 500);
}

Result<Config> config_from_json_text(std::string_view text) {
  return json::from_text<Config>(text);
}

Result<Config> config_from_value(const nlohmann::json& value) {
  return json::from_value<Config>(value);
}

std::string config_to_json(const Config& config) { return json::to_json(config); }

std::string config_to_pretty_json(const Config& config) {
  return json::to_json(config, json::Style::kPretty);
}

std::string notes_to_json(const std::vector<Note>& notes) { return json::to_json(notes); }

}  // namespace purrwick
