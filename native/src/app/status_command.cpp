/*
 * Answers the status request in two stages: a snapshot of the shared state is copied under the
 * lock, then the pet window is asked for its visibility after the lock is released. The finished
 * reply becomes JSON through the field table here, whose keys are what the page reads.
 */
#include <array>
#include <chrono>

#include "app/command_bodies.h"
#include "core/state_json.h"
#include "json/record.h"

namespace purrwick::json {

template <>
struct RecordTraits<StatusReply> {
  static constexpr std::string_view name = "StatusReply";
  static constexpr auto fields = std::to_array({
      field<&StatusReply::enabled>("enabled", kRequired),
      field<&StatusReply::mode>("mode", kRequired),
      field<&StatusReply::snoozing>("snoozing", kRequired),
      field<&StatusReply::snooze_seconds_left>("snoozeSecondsLeft", kRequired),
      field<&StatusReply::foreground>("foreground", kRequired),
      field<&StatusReply::matched>("matched", kRequired),
      field<&StatusReply::remaining>("remaining", kRequired),
      field<&StatusReply::notes>("notes", kRequired),
      field<&StatusReply::trail>("trail", kRequired),
      field<&StatusReply::session>("session", kRequired),
      field<&StatusReply::cat_visible>("catVisible", kRequired),
  });
};

}  // namespace purrwick::json

namespace purrwick {

// The caller holds the lock, as status_command does. cat_visible is left at its default here,
// since the shared state does not supply it.
StatusReply status_reply(const Shared& s) {
  StatusReply r;
  Instant now = s.now();
  r.snoozing = s.snooze_until && now < *s.snooze_until;
  r.enabled = s.config.enabled;
  r.mode = s.config.mode;
  now = s.now();
  if (s.snooze_until && now < *s.snooze_until) {
    // Whole seconds, cut toward zero: 59.9 s left gives 59, and 0.4 s gives 0. The check above
    // keeps the difference positive, so the unsigned cast cannot wrap.
    r.snooze_seconds_left = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(*s.snooze_until - now).count());
  }
  r.foreground = s.foreground;
  r.matched = s.matched;
  r.remaining = s.remaining;
  // These are the repair notes, not the user's notes in config.notes.
  r.notes = s.repair_notes;
  r.trail = s.trail;
  r.session = session_progress(s);
  return r;
}

std::string status_json(const StatusReply& reply) { return json::to_json(reply); }

CommandResult status_command(CommandContext& c) {
  StatusReply reply;
  {
    auto s = c.state.lock();
    reply = status_reply(*s);
  }
  // Asked of the window itself, outside the lock: the window is the truth, whoever hid it.
  if (Window* pet = c.app.host->window("pet")) {
    // A failed query leaves cat_visible at its default and the rest of the reply still goes out.
    if (auto visible = pet->is_visible(); visible) reply.cat_visible = *visible;
  }
  return status_json(reply);
}

}  // namespace purrwick
