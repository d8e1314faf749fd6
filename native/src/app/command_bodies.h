// The bodies of the page commands, one per row of the command table (commands.cpp). Each
// decodes nothing itself: the bridge hands it its arguments already read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/actions.h"
#include "app/commands.h"

namespace purrwick {

// The patrol's, snooze's and session's state for the settings page.
struct StatusReply {
  bool enabled = true;
  std::string mode;
  bool snoozing = false;
  std::uint64_t snooze_seconds_left = 0;
  std::optional<Snapshot> foreground;
  std::optional<std::string> matched;
  double remaining = 0.0;
  std::vector<std::string> notes;  // the repair notices
  std::vector<TrailEntry> trail;
  std::optional<SessionState> session;
  // Whether the overlay shows the cat (the tray, the chat and the settings page hide it); none
  // without an overlay.
  std::optional<bool> cat_visible;
};
CommandResult status_command(CommandContext& c);
// Copied under one hold of the lock; the caller holds it.
StatusReply status_reply(const Shared& shared);
std::string status_json(const StatusReply& reply);

// Notes and the note window.
CommandResult add_note_command(CommandContext& c, std::string text);
CommandResult list_notes_command(CommandContext& c);
CommandResult delete_note_command(CommandContext& c, std::string at, std::string text);
CommandResult open_note_command(CommandContext& c, std::int32_t x, std::int32_t y);
CommandResult size_note_command(CommandContext& c, double height);
CommandResult close_note_command(CommandContext& c);
CommandResult demo_note_command(CommandContext& c, std::string action,
                                std::optional<std::string> text);

// The configuration.
CommandResult get_config_command(CommandContext& c);
CommandResult save_config_command(CommandContext& c, Config cfg, std::optional<Config> base);

// Patrol, session and the cat on the desktop.
// {"target": Snapshot}; answers once the close has run, off the main thread.
void act_command(Services& app, CommandCall& call, const nlohmann::json& args);
CommandResult snooze_command(CommandContext& c, std::optional<std::uint64_t> minutes);
CommandResult cancel_snooze_command(CommandContext& c);
CommandResult start_session_command(CommandContext& c, std::optional<std::uint64_t> minutes);
CommandResult stop_session_command(CommandContext& c);
CommandResult set_hitbox_command(CommandContext& c, std::int32_t x, std::int32_t y,
                                 std::int32_t w, std::int32_t h);
CommandResult set_cat_visible_command(CommandContext& c, bool visible);
CommandResult jslog_command(CommandContext& c, std::string msg);
CommandResult cursor_command(CommandContext& c);
CommandResult input_state_command(CommandContext& c);
CommandResult promo_intro_command(CommandContext& c);
CommandResult greeting_name_command(CommandContext& c);
CommandResult preview_state_command(CommandContext& c, std::string name);
CommandResult preview_bust_command(CommandContext& c);

// The chat box's line, on the task runner: an order, a question or a note.
void ask_command(Services& app, CommandCall call, const nlohmann::json& args);

// The settings window's helpers.
CommandResult open_settings_command(CommandContext& c);
CommandResult quit_app_command(CommandContext& c);
CommandResult open_link_command(CommandContext& c, std::string which);
CommandResult app_version_command(CommandContext& c);
CommandResult latest_version_command(CommandContext& c);
CommandResult memory_by_app_command(CommandContext& c);
CommandResult autostart_get_command(CommandContext& c);
CommandResult autostart_set_command(CommandContext& c, bool on);

// The launch entrance for a value of PURRWICK_INTRO: "", "drop" or "catch".
std::string promo_intro_for(const char* value);
// The link a `which` of open_link names; none for an unknown one.
std::optional<std::string> builtin_link(std::string_view which);
// The sample intervention's label when no enabled site has an address.
std::string_view default_preview_label();
// Milliseconds of input idleness as the page reads it: 32-bit, wrapping like a tick count.
std::uint32_t idle_ms_u32(std::uint64_t idle_ms);

}  // namespace purrwick
