// The field tables that give each configuration record its JSON mapping (json/record.h).
// Include this to embed a configuration record in another record or to read one alone, e.g.
// json::from_value<Focus>(v); most code needs only config.h.
#pragma once

#include <array>

#include "config/config.h"
#include "json/record.h"

namespace purrwick::json {

// url and minutes are required, as a missing budget would otherwise look like the member's 0;
// enabled may be left out.
template <>
struct RecordTraits<Focus> {
  static constexpr std::string_view name = "Focus";
  // to_array counts the rows itself but needs them all of one type, so members of different C++
  // types go through field<>. The strings are the keys in config.json, so a renamed key no longer
  // matches stored files.
  static constexpr auto fields = std::to_array({
      field<&Focus::url>("url", kRequired),
      field<&Focus::minutes>("minutes", kRequired),
      field<&Focus::enabled>("enabled", kDefaulted),
  });
};

// A record lacking typeAlong, follow, greetingName or coat still reads. Config defaults the whole
// cat key, but a cat object that is present must hold the four required keys.
template <>
struct RecordTraits<CatSettings> {
  static constexpr std::string_view name = "CatSettings";
  static constexpr auto fields = std::to_array({
      field<&CatSettings::scale>("scale", kRequired),
      field<&CatSettings::speed>("speed", kRequired),
      field<&CatSettings::wander>("wander", kRequired),
      field<&CatSettings::sleepy>("sleepy", kRequired),
      field<&CatSettings::type_along>("typeAlong", kDefaulted),
      field<&CatSettings::follow>("follow", kDefaulted),
      field<&CatSettings::greeting_name>("greetingName", kDefaulted),
      field<&CatSettings::coat>("coat", kDefaulted),
  });
};

// enabled and done may be left out, their members starting as true and false; text and at have no
// useful default.
template <>
struct RecordTraits<Reminder> {
  static constexpr std::string_view name = "Reminder";
  static constexpr auto fields = std::to_array({
      field<&Reminder::text>("text", kRequired),
      field<&Reminder::at>("at", kRequired),
      field<&Reminder::enabled>("enabled", kDefaulted),
      field<&Reminder::done>("done", kDefaulted),
  });
};

// Both keys may be left out; the members start as off and 60 minutes.
template <>
struct RecordTraits<WaterSettings> {
  static constexpr std::string_view name = "WaterSettings";
  static constexpr auto fields = std::to_array({
      field<&WaterSettings::enabled>("enabled", kDefaulted),
      field<&WaterSettings::every_minutes>("everyMinutes", kDefaulted),
  });
};

// Each key stands alone: a record may give from and leave to at its starting 05:00.
template <>
struct RecordTraits<BedtimeSettings> {
  static constexpr std::string_view name = "BedtimeSettings";
  static constexpr auto fields = std::to_array({
      field<&BedtimeSettings::enabled>("enabled", kDefaulted),
      field<&BedtimeSettings::from>("from", kDefaulted),
      field<&BedtimeSettings::to>("to", kDefaulted),
  });
};

// These keys also shape the bare list that notes_to_json writes, not just the notes inside Config.
template <>
struct RecordTraits<Note> {
  static constexpr std::string_view name = "Note";
  static constexpr auto fields = std::to_array({
      field<&Note::text>("text", kRequired),
      field<&Note::at>("at", kRequired),
  });
};

// The page may write enabled but not lastPing or days, so config_fields() gives each of these keys
// its own row.
template <>
struct RecordTraits<Usage> {
  static constexpr std::string_view name = "Usage";
  static constexpr auto fields = std::to_array({
      field<&Usage::enabled>("enabled", kDefaulted),
      field<&Usage::last_ping>("lastPing", kDefaulted),
      field<&Usage::days>("days", kDefaulted),
  });
};

template <>
struct RecordTraits<SessionSettings> {
  static constexpr std::string_view name = "SessionSettings";
  static constexpr auto fields = std::to_array({
      field<&SessionSettings::minutes>("minutes", kDefaulted),
      field<&SessionSettings::chime>("chime", kDefaulted),
  });
};

// All three are required, as a missing lat or lon would otherwise look like 0, a real position.
// Having no place at all is expressed by the optional in Config.
template <>
struct RecordTraits<Place> {
  static constexpr std::string_view name = "Place";
  static constexpr auto fields = std::to_array({
      field<&Place::name>("name", kRequired),
      field<&Place::lat>("lat", kRequired),
      field<&Place::lon>("lon", kRequired),
  });
};

// A key added here also needs a row in config_fields(), or a page save keeps the live value and
// drops the one sent. Nested keys are joined with a dot there, as in "cat.typeAlong".
template <>
struct RecordTraits<Config> {
  static constexpr std::string_view name = "Config";
  static constexpr auto fields = std::to_array({
      field<&Config::enabled>("enabled", kRequired),
      field<&Config::mode>("mode", kRequired),
      field<&Config::countdown_seconds>("countdownSeconds", kRequired),
      field<&Config::snooze_minutes>("snoozeMinutes", kRequired),
      field<&Config::poll_ms>("pollMs", kRequired),
      field<&Config::url_poll_ms>("urlPollMs", kRequired),
      field<&Config::sites>("sites", kDefaulted),
      // The legacy single site: read, moved into `sites` at load, never written.
      read_only_field<&Config::focus>("focus", kDefaulted),
      field<&Config::cat>("cat", kDefaulted),
      field<&Config::reminders>("reminders", kDefaulted),
      field<&Config::water>("water", kDefaulted),
      field<&Config::bedtime>("bedtime", kDefaulted),
      field<&Config::notes>("notes", kDefaulted),
      field<&Config::usage>("usage", kDefaulted),
      field<&Config::session>("session", kDefaulted),
      field<&Config::weather_place>("weatherPlace", kDefaulted),
  });
};

}  // namespace purrwick::json
