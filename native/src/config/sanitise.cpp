/*
 * Runs a fixed series of rules over a Config; each overwrites an unusable value where it stands
 * and adds a notice to one shared list, so an empty list means nothing was changed. Lists are cut
 * to length before their entries are visited, so dropped entries raise no notices.
 */
#include "config/sanitise.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "json/number.h"
#include "text/clock_minutes.h"
#include "text/unicode.h"

namespace purrwick {

void clamp_int_setting(std::uint64_t& value, std::uint64_t lower, std::uint64_t upper,
                       std::string_view name, std::vector<std::string>& notices) {
  const std::uint64_t old = value;
  value = std::clamp(value, lower, upper);
  if (value != old) notices.push_back(fmt::format("{} {} is out of range, using {}", name, old, value));
}

void clamp_float_setting(double& value, double lower, std::string_view name,
                         std::vector<std::string>& notices) {
  constexpr double kUpper = 4.0;
  const double old = value;
  // Finiteness is tested first because std::clamp would let a NaN through; an infinity also
  // becomes 1.0, not the nearer bound.
  value = std::isfinite(value) ? std::clamp(value, lower, kUpper) : 1.0;
  // NaN equals nothing, so replacing one is reported too.
  if (!(value == old)) {
    notices.push_back(fmt::format("{} {} is not usable, using {}", name, json::notice_number(old),
                                  json::notice_number(value)));
  }
}

namespace {

void shorten(std::string& text, std::size_t chars, std::string_view notice,
             std::vector<std::string>& notices) {
  if (truncate_chars(text, chars)) notices.emplace_back(notice);
}

void clock_time(std::string& value, std::string_view what, std::string_view fallback,
                std::vector<std::string>& notices) {
  if (parse_clock_minutes(value)) return;
  // The notice quotes the rejected value, so it has to be built before the fallback overwrites it.
  notices.push_back(
      fmt::format("{} {} is not a clock time, using {}", what, debug_quote(value), fallback));
  value = std::string(fallback);
}

template <class T>
void keep_first(std::vector<T>& list, std::size_t n, std::string_view notice,
                std::vector<std::string>& notices) {
  if (list.size() <= n) return;
  list.resize(n);
  notices.emplace_back(notice);
}

}  // namespace

std::vector<std::string> sanitise_config(Config& c) {
  std::vector<std::string> notices;
  clamp_int_setting(c.countdown_seconds, 0, 300, "countdown", notices);
  clamp_int_setting(c.snooze_minutes, 1, 1440, "snooze", notices);
  clamp_int_setting(c.poll_ms, 250, 60000, "poll interval", notices);
  clamp_int_setting(c.url_poll_ms, 500, 60000, "URL poll interval", notices);
  clock_time(c.bedtime.from, "bedtime start", "23:00", notices);
  clock_time(c.bedtime.to, "bedtime end", "05:00", notices);
  clamp_int_setting(c.session.minutes, 1, 600, "session length", notices);
  clamp_int_setting(c.water.every_minutes, 1, 1440, "water interval", notices);
  clamp_float_setting(c.cat.scale, 0.3, "cat size", notices);
  clamp_float_setting(c.cat.speed, 0.25, "cat speed", notices);
  shorten(c.cat.greeting_name, 24, "greeting name shortened", notices);
  shorten(c.cat.coat, 32, "coat name shortened", notices);
  if (c.mode.size() > 16) {
    c.mode = "close";
    notices.emplace_back("mode was not recognised, using close");
  }
  keep_first(c.sites, 200, "more than 200 sites, keeping the first 200", notices);
  if (c.weather_place) {
    Place& place = *c.weather_place;
    // The bounds are inclusive. One bad coordinate, such as latitude 91, drops the whole place,
    // since clamping would name a different spot.
    if (std::isfinite(place.lat) && std::isfinite(place.lon) && std::fabs(place.lat) <= 90 &&
        std::fabs(place.lon) <= 180) {
      shorten(place.name, kMaxPlaceNameChars, "weather place name shortened", notices);
    } else {
      // This ends the object `place` refers to, so the reference must not be used afterwards.
      c.weather_place.reset();
      notices.emplace_back("weather place had no usable coordinates, forgotten");
    }
  }
  for (Focus& site : c.sites) {
    shorten(site.url, 512, "a site address was shortened", notices);
    clamp_int_setting(site.minutes, 0, 1440, "a site budget", notices);
  }
  // The cut takes the tail, where merge_reminders puts live entries the page had not seen; a
  // merged list has to pass make_room_for_stored first, or stored reminders could go.
  keep_first(c.reminders, kMaxReminders, "more than 500 reminders, keeping the first 500", notices);
  // Cut from the front, unlike the other lists, because append_note adds at the end: of 1203 notes
  // the first 203 go. The limits 1000 and 4000 match kMaxNotes and kMaxNoteChars and must change
  // with them.
  if (c.notes.size() > 1000) {
    c.notes.erase(c.notes.begin(), c.notes.end() - 1000);
    notices.emplace_back("more than 1000 notes, keeping the newest 1000");
  }
  for (Note& note : c.notes) {
    shorten(note.text, 4000, "a note was shortened", notices);
    shorten(note.at, 32, "a note's time was not usable", notices);
  }
  for (Reminder& reminder : c.reminders) {
    // merge_reminders compares texts and times as they are cut here, so its cutting must stay in
    // step with these two limits.
    shorten(reminder.text, kMaxReminderTextChars, "a reminder was shortened", notices);
    shorten(reminder.at, kMaxReminderAtChars, "a reminder time was not usable", notices);
  }
  return notices;
}

}  // namespace purrwick
