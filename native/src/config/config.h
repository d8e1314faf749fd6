// The one persisted record and its nested records, with their defaults and JSON forms.
//
// Usage:
//   Config c = default_config();
//   Result<Config> r = config_from_value(args["cfg"]);   // save_config: messages, no position
//   if (!r) return fail(r.error());
//   std::string reply = config_to_json(*r);               // get_config, config-changed
//   std::string notes = notes_to_json(c.notes);           // add_note, list_notes, delete_note
// The field tables behind these (for embedding a record in another one) are in
// config/config_json.h; the writer and reader layer in json/record.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/result.h"

namespace purrwick {

inline constexpr std::string_view kDefaultCoat = "cream";

// One watched site with its daily budget.
struct Focus {
  std::string url;
  std::uint64_t minutes = 0;
  bool enabled = true;
  bool operator==(const Focus&) const = default;
};

struct CatSettings {
  double scale = 1.0;
  double speed = 1.0;
  bool wander = true;
  bool sleepy = true;
  bool type_along = false;
  bool follow = false;
  std::string greeting_name;
  std::string coat{kDefaultCoat};
  bool operator==(const CatSettings&) const = default;
};

struct Reminder {
  std::string text;
  std::string at;  // local "YYYY-MM-DDTHH:MM"
  bool enabled = true;
  bool done = false;
  bool operator==(const Reminder&) const = default;
};

struct WaterSettings {
  bool enabled = false;
  std::uint64_t every_minutes = 60;
  bool operator==(const WaterSettings&) const = default;
};

struct BedtimeSettings {
  bool enabled = true;
  std::string from = "23:00";
  std::string to = "05:00";
  bool operator==(const BedtimeSettings&) const = default;
};

struct Note {
  std::string text;
  std::string at;  // local "YYYY-MM-DDTHH:MM"
  bool operator==(const Note&) const = default;
};

struct Usage {
  bool enabled = true;
  std::string last_ping;  // local "YYYY-MM-DD"
  std::uint32_t days = 0;
  bool operator==(const Usage&) const = default;
};

struct SessionSettings {
  std::uint64_t minutes = 25;
  bool chime = true;
  bool operator==(const SessionSettings&) const = default;
};

struct Place {
  std::string name;
  double lat = 0;
  double lon = 0;
  bool operator==(const Place&) const = default;
};

std::vector<Focus> default_sites();
CatSettings default_cat_settings();
BedtimeSettings default_bedtime();

struct Config {
  bool enabled = true;
  std::string mode = "close";
  std::uint64_t countdown_seconds = 3;
  std::uint64_t snooze_minutes = 5;
  std::uint64_t poll_ms = 1000;
  std::uint64_t url_poll_ms = 1500;
  std::vector<Focus> sites = default_sites();
  std::optional<Focus> focus;  // legacy: read, moved into sites at load, never written
  CatSettings cat = default_cat_settings();
  std::vector<Reminder> reminders;
  WaterSettings water;
  BedtimeSettings bedtime = default_bedtime();
  std::vector<Note> notes;
  Usage usage;
  SessionSettings session;
  std::optional<Place> weather_place;
  bool operator==(const Config&) const = default;
};

Config default_config();

// The watcher's sleep between ticks: pollMs, never under 250 ms (a live record changed by hand
// may hold less than the sanitiser lets through).
std::chrono::milliseconds poll_period(const Config& config);
// How long a browser's address read stays good: urlPollMs, never under 500 ms.
std::chrono::milliseconds address_age_limit(const Config& config);

// Reading: from JSON text (messages end with " at line L column C") and from a parsed value
// (no position).
Result<Config> config_from_json_text(std::string_view text);
Result<Config> config_from_value(const nlohmann::json& value);

// Writing: the compact form (get_config, config-changed), the pretty form (config.json) and the
// compact notes list.
std::string config_to_json(const Config& config);
std::string config_to_pretty_json(const Config& config);
std::string notes_to_json(const std::vector<Note>& notes);

}  // namespace purrwick
