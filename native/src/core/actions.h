// The state actions that commands, the tray, the chat and the watcher share, so that every path
// clamps the same way, writes the same trail entries and sends the same events; and the small
// event helpers. Each action takes the lock once, does its reading and writing under it, and
// emits only after releasing it. The emitting helpers may be called from any thread, never with
// the lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/services.h"
#include "core/shared.h"
#include "config/config.h"
#include "util/result.h"

namespace purrwick {

inline constexpr std::uint64_t kMaxSessionMinutes = 600;
inline constexpr std::uint64_t kMaxSnoozeMinutes = 1440;

// Focus-session progress: the "session" event and the status reply's `session`.
struct SessionState {
  bool running = false;
  double remaining = 0;  // seconds, with fraction; 0 once the end has passed
  double total = 0;      // seconds
  bool operator==(const SessionState&) const = default;
};
std::string session_state_json(const SessionState& state);

// Starts (or replaces) the focus session; no minutes means the configured length. Returns the
// minutes used, clamped to 1..600.
std::uint64_t start_focus_session(Services& app, SharedState& state,
                                  std::optional<std::uint64_t> minutes);
// Ends the running session; false when none ran (then nothing happens).
bool stop_focus_session(Services& app, SharedState& state);
// The running session's progress, or none. Caller holds the lock.
std::optional<SessionState> session_progress(const Shared& shared);
// "session" with the state to the pet window.
Status emit_session_state(Services& app, const SessionState& state);

// Starts (or restarts) a snooze; no minutes means the configured length. Returns the minutes
// used, clamped to 1..1440.
std::uint64_t start_snooze(Services& app, SharedState& state, std::optional<std::uint64_t> minutes);

enum class SnoozeEnd {
  kEndedEarly,  // a command, the tray or the chat: always ends, trail detail "ended early"
  kOver,        // the watcher saw it run out: trail detail "over"
};
// Ends the snooze, writes the trail entry, sends "snooze-over" to the pet window and refreshes
// the tray item. For kOver it first checks, under its own hold of the lock, that the snooze has
// really run out: one started (or ended) since the watcher looked is left alone, and false is
// returned.
bool end_snooze(Services& app, SharedState& state, SnoozeEnd how);

// The tray snooze item's text for the state now. Caller holds the lock.
std::string snooze_item_text(const Shared& shared);
// Brings the tray's snooze item in step; touches the item only when its text changed.
void refresh_snooze_item(SharedState& state);

// A null-payload event to every window / to the pet window only.
Status emit_event(Services& app, std::string_view name);
Status emit_to_pet(Services& app, std::string_view name);
// "config-changed" with the record's compact form to every window.
Status emit_config_changed(Services& app, const Config& config);
// Shows or hides the pet window and sends "pet-visible"; nothing without a pet window. From
// any thread (the host carries window calls to the main thread).
void set_cat_visible(Services& app, bool visible);

// Ends the program with exit code 0 through the host's loop; at once when the loop is gone.
// Tells exit_decided first. An open settings window is first told "quitting", so that its page
// sends the save it holds back and calls quit_app (this again) when it is stored; the quit
// goes on after kPageSaveWait without it. Then what is kept after a failed write is written;
// when that fails too, the quit is told on standard error and by the cat, which is given
// kFailureShown to say it before the loop ends. From any thread.
void exit_app(Services& app);
inline constexpr std::chrono::milliseconds kPageSaveWait{2000};
inline constexpr std::chrono::milliseconds kFailureShown{3000};
// Writes what is kept after a failed write, once more, and tells on standard error when that
// fails (the changes are lost). For an end that no longer has a loop or a display.
Status write_kept_changes(Services& app);
// The chat's quit: tells exit_decided at once, then on a short-lived thread waits 800 ms (so
// the reply reaches the page) and calls exit_app.
void quit_later(Services& app);
// Runs work on a short-lived thread (Services::threads); dropped when none can be started.
void run_detached(Services& app, std::function<void()> work);

}  // namespace purrwick
