// The timed nudges the watcher runs first in every tick, in this order: the focus session's
// progress and end, the first due reminder, the drink-water interval, entering and leaving
// bedtime, and the end of a snooze. Each step takes the lock once and emits only after
// releasing it; every failure is absorbed inside the step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/services.h"
#include "core/shared.h"
#include "platform/clock.h"
#include "util/result.h"

namespace purrwick {

// The payload of "reminder": the fired reminder's text and time, both trimmed.
struct ReminderDue {
  std::string text;
  std::string at;
  bool operator==(const ReminderDue&) const = default;
};
std::string reminder_due_json(const ReminderDue& due);
// "reminder" with the payload to the pet window only.
Status emit_reminder(Services& app, ReminderDue due);

// The payload of "session-done" (and of "snoozed"): {"minutes":25}.
struct MinutesPayload {
  std::uint64_t minutes = 0;
  bool operator==(const MinutesPayload&) const = default;
};
std::string minutes_payload_json(const MinutesPayload& payload);

// A reminder's local time, to the minute.
struct ReminderTime {
  std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  auto operator<=>(const ReminderTime&) const = default;
};

// "YYYY-MM-DDTHH:MM" (or a space for the T), lenient about leading zeros and surrounding white
// space, strict about everything else; extra pieces such as seconds are ignored. None when the
// text is not a usable time (year before 1970, month, day, hour or minute out of range; the day
// is not checked against the month's length).
std::optional<ReminderTime> parse_reminder_time(std::string_view text);

void focus_session_step(Services& app, SharedState& state);
void reminder_step(Services& app, SharedState& state);
void water_step(Services& app, SharedState& state);
void bedtime_step(Services& app, SharedState& state);
void snooze_expiry_step(Services& app, SharedState& state);

// All five, in order.
void nudge_steps(Services& app, SharedState& state);

}  // namespace purrwick
