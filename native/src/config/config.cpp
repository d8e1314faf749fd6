#include "config/config.h"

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
