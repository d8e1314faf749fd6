/*
 * Runs the timed nudges of one tick. Each step decides and updates the shared state under the
 * lock, copies what it needs into locals, and emits to the windows or plays the chime once the
 * lock is released. The state is changed before the event goes out, so a failed emit isn't
 * repeated on the next tick. Reminder times and bedtime follow the local clock, while session,
 * water and snooze compare instants.
 */
#include "patrol/nudges.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "core/actions.h"
#include "json/record.h"
#include "patrol/chime.h"
#include "text/clock_minutes.h"
#include "text/unicode.h"

namespace purrwick::json {

template <>
struct RecordTraits<ReminderDue> {
  static constexpr std::string_view name = "ReminderDue";
  static constexpr auto fields = std::to_array({
      field<&ReminderDue::text>("text", kRequired),
      field<&ReminderDue::at>("at", kRequired),
  });
};

// The string is the JSON key the receiver sees, as in {"minutes":25}.
template <>
struct RecordTraits<MinutesPayload> {
  static constexpr std::string_view name = "MinutesPayload";
  static constexpr auto fields = std::to_array({field<&MinutesPayload::minutes>("minutes", kRequired)});
};

}  // namespace purrwick::json

namespace purrwick {

namespace {

// An unsigned 16-bit decimal: an optional '+', then one or more ASCII digits.
std::optional<std::uint16_t> parse_u16(std::string_view piece) {
  piece = trim_white_space(piece);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after every digit stops at the first value above 65535, so the 32-bit sum can't
    // wrap however long the text is.
    if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Gives at least one piece, and empty ones between neighbouring separators: "8::30" yields "8", ""
// and "30". The pieces are views into the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    auto at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

ReminderTime local_minute(const LocalTime& t) {
  auto u16 = [](int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); };
  return {u16(t.year), u16(t.month), u16(t.day), u16(t.hour), u16(t.minute)};
}

}  // namespace

std::string reminder_due_json(const ReminderDue& due) { return json::to_json(due); }

Status emit_reminder(Services& app, ReminderDue due) {
  return app.host->emit_to("pet", "reminder", reminder_due_json(due));
}

std::string minutes_payload_json(const MinutesPayload& payload) { return json::to_json(payload); }

std::optional<ReminderTime> parse_reminder_time(std::string_view text) {
  text = trim_white_space(text);
  // A 'T' anywhere wins over a space. "2031-03-09T08:30:15" splits into three date pieces and
  // three clock pieces, of which the seconds are never read.
  auto cut = text.find('T');
  if (cut == std::string_view::npos) cut = text.find(' ');
  if (cut == std::string_view::npos) return std::nullopt;
  auto date = split(text.substr(0, cut), '-');
  auto clock = split(text.substr(cut + 1), ':');
  if (date.size() < 3 || clock.size() < 2) return std::nullopt;
  auto year = parse_u16(date[0]), month = parse_u16(date[1]), day = parse_u16(date[2]);
  auto hour = parse_u16(clock[0]), minute = parse_u16(clock[1]);
  if (!year || !month || !day || !hour || !minute) return std::nullopt;
  if (*year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 ||
      *minute > 59) {
    return std::nullopt;
  }
  return ReminderTime{*year, *month, *day, *hour, *minute};
}

void focus_session_step(Services& app, SharedState& state) {
  std::optional<SessionState> progress;
  std::optional<std::uint64_t> finished_minutes;
  bool chime = false;
  {
    auto s = state.lock();
    if (!s->session) return;
    if (s->now() < s->session->ends) {
      progress = session_progress(*s);
    } else {
      // The length has to be read before the reset destroys the session.
      auto length = std::chrono::duration_cast<std::chrono::seconds>(s->session->length);
      s->session.reset();
      push_trail(*s, "session", "time up");
      // Whole minutes, rounded down: 1500 s gives 25, and 90 s gives 1. A negative length counts
      // as 0.
      finished_minutes = static_cast<std::uint64_t>(std::max<std::int64_t>(length.count(), 0)) / 60;
      chime = s->config.session.chime;
    }
  }
  if (progress) {
    (void)emit_session_state(app, *progress);
    return;
  }
  if (chime) spawn_chime(app);
  (void)app.host->emit_to("pet", "session-done", minutes_payload_json({*finished_minutes}));
}

// Fires at most one reminder a tick, the first due one in list order, not the earliest. Others
// that are due wait for later ticks.
void reminder_step(Services& app, SharedState& state) {
  const ReminderTime now = local_minute(app.clock->local_now());
  ReminderDue due;
  {
    auto s = state.lock();
    Reminder* fired = nullptr;
    for (Reminder& r : s->config.reminders) {
      if (!r.enabled || r.done || trim_white_space(r.text).empty()) continue;
      auto at = parse_reminder_time(r.at);
      // The comparison runs from year down to minute, so a reminder missed while the program
      // wasn't running is still due later. One whose time can't be parsed is passed over.
      if (!at || now < *at) continue;
      fired = &r;
      break;
    }
    if (!fired) return;
    // Marked before storing, so the stored configuration carries the mark and the next tick
    // doesn't fire it again.
    fired->done = true;
    due = ReminderDue{std::string(trim_white_space(fired->text)),
                      std::string(trim_white_space(fired->at))};
    // A failed write leaves it done in memory until the next good write, and a notice.
    store_config_or_notice(*s);
    push_trail(*s, "remind", due.text);
  }
  spawn_chime(app);
  (void)emit_reminder(app, std::move(due));
  (void)emit_event(app, "reminder-fired");
}

void water_step(Services& app, SharedState& state) {
  {
    auto s = state.lock();
    const Instant now = s->now();
    if (!s->config.water.enabled) {
      s->water_due.reset();
      return;
    }
    const auto interval =
        std::chrono::minutes(std::clamp<std::uint64_t>(s->config.water.every_minutes, 1, 1440));
    // The first tick with the setting on only starts the interval; the nudge comes one full
    // interval later.
    if (!s->water_due) {
      s->water_due = now + interval;
      return;
    }
    if (now < *s->water_due) return;
    // Counted from now rather than from the missed due time, so a long pause brings one nudge and
    // not a burst.
    s->water_due = now + interval;
    push_trail(*s, "water", "glass of water");
  }
  (void)emit_event(app, "water");
}

void bedtime_step(Services& app, SharedState& state) {
  const LocalTime local = app.clock->local_now();
  const std::uint32_t now = static_cast<std::uint32_t>(local.hour * 60 + local.minute);
  bool inside = false;
  {
    auto s = state.lock();
    const BedtimeSettings& bed = s->config.bedtime;
    if (bed.enabled) {
      auto from = parse_clock_minutes(bed.from);
      auto to = parse_clock_minutes(bed.to);
      if (from && to && *from != *to) {
        // A span that crosses midnight has from above to. With 22:00 to 07:00, 1320 and 420, 23:30
        // is 1410 and inside, while 08:00 is 480 and outside.
        inside = *from < *to ? (*from <= now && now < *to) : (now >= *from || now < *to);
      }
    }
    // Only a change goes on to the pet window. Switching the setting off during bedtime is such a
    // change and sends "false".
    if (inside == s->bedtime_active) return;
    s->bedtime_active = inside;
    if (inside) push_trail(*s, "bedtime", "it is late");
  }
  (void)app.host->emit_to("pet", "bedtime", inside ? "true" : "false");
}

void snooze_expiry_step(Services& app, SharedState& state) {
  bool ran_out = false;
  {
    auto s = state.lock();
    bool snoozing = s->snooze_until && s->now() < *s->snooze_until;
    // Ran out means snoozing at the last tick and not now; a cleared snooze_until counts like one
    // that has passed. was_snoozing is updated in the same locked section, so one ending is
    // reported once.
    ran_out = s->was_snoozing && !snoozing;
    s->was_snoozing = snoozing;
  }
  if (ran_out) {
    end_snooze(app, state, SnoozeEnd::kOver);
  } else {
    refresh_snooze_item(state);
  }
}

void nudge_steps(Services& app, SharedState& state) {
  focus_session_step(app, state);
  reminder_step(app, state);
  water_step(app, state);
  bedtime_step(app, state);
  snooze_expiry_step(app, state);
}

}  // namespace purrwick
