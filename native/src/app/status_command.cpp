#include <chrono>

#include "app/actions.h"
#include "app/command_bodies.h"
#include "json/writer.h"
#include "patrol/snapshot_json.h"

namespace purrwick {

StatusReply status_reply(const Shared& s) {
  StatusReply r;
  Instant now = s.now();
  r.snoozing = s.snooze_until && now < *s.snooze_until;
  r.enabled = s.config.enabled;
  r.mode = s.config.mode;
  now = s.now();
  if (s.snooze_until && now < *s.snooze_until) {
    r.snooze_seconds_left = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(*s.snooze_until - now).count());
  }
  r.foreground = s.foreground;
  r.matched = s.matched;
  r.remaining = s.remaining;
  r.notes = s.repair_notes;
  r.trail = s.trail;
  r.session = session_progress(s);
  return r;
}

std::string status_json(const StatusReply& r) {
  json::Writer w;
  w.begin_object();
  w.key("enabled").value(r.enabled);
  w.key("mode").value(r.mode);
  w.key("snoozing").value(r.snoozing);
  w.key("snoozeSecondsLeft").value(r.snooze_seconds_left);
  w.key("foreground");
  json::write_value(w, r.foreground);
  w.key("matched").value(r.matched);
  w.key("remaining").value(r.remaining);
  w.key("notes").begin_array();
  for (const std::string& note : r.notes) w.value(note);
  w.end_array();
  w.key("trail").begin_array();
  for (const TrailEntry& e : r.trail) {
    w.begin_object();
    w.key("event").value(e.event);
    w.key("rule").value(e.rule);
    w.key("detail").value(e.detail);
    w.key("at").value(e.at);
    w.end_object();
  }
  w.end_array();
  w.key("session");
  if (r.session) {
    w.raw(session_state_json(*r.session));
  } else {
    w.null();
  }
  w.end_object();
  return w.take();
}

CommandResult status_command(CommandContext& c) {
  StatusReply reply;
  {
    auto s = c.state.lock();
    reply = status_reply(*s);
  }
  return status_json(reply);
}

}  // namespace purrwick
