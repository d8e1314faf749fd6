// The commands of the cat on the desktop: the intervention's close, snooze and focus session,
// the hit-box and visibility, the pointer and idle readings, and the launch greeting and
// previews.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "core/actions.h"
#include "app/command_bodies.h"
#include "app/hitbox.h"
#include "app/windows.h"
#include "build_settings.h"
#include "patrol/act.h"
#include "assistant/greeting.h"
#include "json/writer.h"
#include "text/unicode.h"
#include "util/diagnostics.h"

namespace purrwick {
namespace {

// The pointer relative to the work area, in 64 bits so that no edge overflows.
std::pair<std::int64_t, std::int64_t> relative_to_work_area(Desktop& desktop, PixelPoint p) {
  // Only the origin is shifted, nothing is clamped: with a work area starting at left 1920, a
  // pointer at 1900 gives -20.
  WorkArea area = work_area(&desktop);
  return {std::int64_t{p.x} - area.left, std::int64_t{p.y} - area.top};
}

}  // namespace

// The value is trimmed and lowercased before it is compared, so " DROP " gives "drop". Null,
// invalid UTF-8, blank text and the listed quiet words give no entrance; any other text, "1" or
// "yes" for example, gives "catch".
std::string promo_intro_for(const char* value) {
  if (!value || !is_valid_utf8(value)) return "";
  std::string v = ascii_lower(trim_white_space(value));
  if (v.empty()) return "";
  for (std::string_view quiet : {"0", "3", "4", "5", "no", "off", "run", "chat", "false",
                                 "weather"}) {
    if (v == quiet) return "";
  }
  if (v == "2" || v == "drop") return "drop";
  return "catch";
}

std::string_view default_preview_label() { return build_settings::kPreviewLabel; }

// The narrowing cast wraps and does not saturate: 4294967301 ms comes out as 5.
std::uint32_t idle_ms_u32(std::uint64_t idle_ms) {
  // The page's figure is a 32-bit tick difference taken modulo 2^32; a platform that reports
  // the idle time itself gives the same figure by keeping its low 32 bits.
  return static_cast<std::uint32_t>(idle_ms);
}

// Both early exits have answered the call: a bad target is rejected here, a missing state inside
// state_for. After that only the callback answers, so it holds its own copy of the reply, as
// `call` is a reference that need not outlive this function.
void act_command(Services& app, CommandCall& call, const nlohmann::json& args) {
  auto target = command_arg<Snapshot>(call.name, args, "target");
  if (!target) {
    call.reply->reject(target.failure());
    return;
  }
  SharedHandle state = command_detail::state_for(app, call);
  if (!state) return;
  act_later(app, std::move(state), *target, [reply = call.reply](const ActResult& result) {
    reply->resolve(act_result_json(result));
  });
}

// The number's decimal text is valid JSON as it stands, so it is returned without the quoting of
// reply_text.
CommandResult snooze_command(CommandContext& c, std::optional<std::uint64_t> minutes) {
  return std::to_string(start_snooze(c.app, c.state, minutes));
}

CommandResult cancel_snooze_command(CommandContext& c) {
  end_snooze(c.app, c.state, SnoozeEnd::kEndedEarly);
  return reply_null();
}

CommandResult start_session_command(CommandContext& c, std::optional<std::uint64_t> minutes) {
  return std::to_string(start_focus_session(c.app, c.state, minutes));
}

CommandResult stop_session_command(CommandContext& c) {
  stop_focus_session(c.app, c.state);
  return reply_null();
}

CommandResult set_hitbox_command(CommandContext& c, std::int32_t x, std::int32_t y,
                                 std::int32_t w, std::int32_t h) {
  place_hitbox(c.app, x, y, w, h);
  return reply_null();
}

CommandResult set_cat_visible_command(CommandContext& c, bool visible) {
  set_cat_visible(c.app, visible);
  return reply_null();
}

// A page's log line: dropped, unless the diagnostics are on.
CommandResult jslog_command(CommandContext& c, std::string msg) {
  if (diagnostics_on()) {
    // Newlines become spaces so that one message from a page stays on one log line.
    std::replace(msg.begin(), msg.end(), '\n', ' ');
    diagnose("the page " + std::string(c.window), msg);
  }
  return reply_null();
}

// A null reply means no reading: there is no desktop, or the pointer could not be read. The page
// never gets a made-up position.
CommandResult cursor_command(CommandContext& c) {
  if (!c.app.desktop) return reply_null();
  auto pointer = c.app.desktop->cursor_position();
  if (!pointer) return reply_null();
  auto [x, y] = relative_to_work_area(*c.app.desktop, *pointer);
  return fmt::format("[{},{}]", x, y);
}

// The reply is all or nothing: if either the idle time or the pointer cannot be read, the page
// gets null and no partial object.
CommandResult input_state_command(CommandContext& c) {
  if (!c.app.desktop) return reply_null();
  auto idle = c.app.desktop->input_idle_ms();
  if (!idle) return reply_null();
  auto pointer = c.app.desktop->cursor_position();
  if (!pointer) return reply_null();
  auto [x, y] = relative_to_work_area(*c.app.desktop, *pointer);
  std::int64_t mouse_idle = 0;
  {
    // The lock covers only the reading of the clock and the last mouse move; the desktop was
    // queried before it was taken.
    auto s = c.state.lock();
    mouse_idle =
        std::chrono::duration_cast<std::chrono::milliseconds>(s->now() - s->last_mouse_move)
            .count();
  }
  // A last move stamped later than now would give a negative figure and becomes 0. At the upper
  // end this figure stops at 4294967295, unlike idleMs, which wraps.
  mouse_idle = std::clamp<std::int64_t>(mouse_idle, 0, std::numeric_limits<std::uint32_t>::max());
  return fmt::format(R"({{"idleMs":{},"mouseIdleMs":{},"x":{},"y":{}}})", idle_ms_u32(*idle),
                     mouse_idle, x, y);
}

CommandResult promo_intro_command(CommandContext&) {
  // getenv gives null when the variable is not set, which promo_intro_for takes as no entrance.
  return reply_text(promo_intro_for(std::getenv("PURRWICK_INTRO")));
}

CommandResult greeting_name_command(CommandContext& c) {
  std::string name;
  {
    auto s = c.state.lock();
    // The name is copied out under the lock, since a save may replace the configuration once the
    // lock is released.
    name = std::string(trim_white_space(s->config.cat.greeting_name));
  }
  // A configured name that is blank after trimming falls back to the account's name, which is
  // looked up after the lock is released. Without machine services the lookup still runs, with
  // nothing to read from.
  if (name.empty()) {
    name = c.app.machine ? account_greeting_name(*c.app.machine)
                         : account_greeting_name(std::nullopt);
  }
  return reply_text(name);
}

CommandResult preview_state_command(CommandContext& c, std::string name) {
  // The name is page text, so it is written as a JSON string before it is sent as the event's
  // payload. Without the pet window nothing is sent, and the call still succeeds.
  if (c.app.host->window("pet")) (void)c.app.host->emit("preview-state", json::json_string(name));
  return reply_null();
}

CommandResult preview_bust_command(CommandContext& c) {
  Bust bust;
  // The default label stands unless the loop finds a site: with a disabled first site, an enabled
  // second one with a blank address and an enabled third one, the third one's address is used.
  bust.label = default_preview_label();
  bust.mode = "nag";
  {
    auto s = c.state.lock();
    for (const Focus& site : s->config.sites) {
      if (site.enabled && !trim_white_space(site.url).empty()) {
        bust.label = site.url;
        break;
      }
    }
    bust.countdown = s->config.countdown_seconds;
  }
  // The sample is sent after the lock is released, from the copy filled above.
  if (c.app.host->window("pet")) (void)emit_bust(c.app, bust);
  return reply_null();
}

}  // namespace purrwick
