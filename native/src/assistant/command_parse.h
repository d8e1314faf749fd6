// Turning a chat line into an order: slash commands with their aliases, minute arguments with
// their defaults and limits, the free-form reminder ("/remind call Pell at 5pm", the time
// anywhere in the sentence), and bare orders written as a question ("timer 10?"). Pure
// functions of the text; no input is too odd for them.
//
//   auto c = parse_slash_command("/remind me to stretch at 17:30.");  // Remind "stretch" 17:30
//   if (!c) show(c.error());                                          // "I do not know /x. ..."
//   std::optional<AskCommand> b = parse_bare_command("stop?");         // Stop
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace purrwick {

inline constexpr std::uint64_t kChatSessionMinutes = 25;
inline constexpr std::uint64_t kChatSnoozeMinutes = 30;

struct AskCommand {
  enum class Kind { kTimer, kSnooze, kRemind, kHide, kStop, kWake, kSettings, kQuit, kHelp };
  Kind kind = Kind::kHelp;
  std::uint64_t minutes = 0;  // kTimer 1..600, kSnooze 1..1440
  std::string text;           // kRemind: never empty
  std::uint32_t hour = 0;     // kRemind: 0..23
  std::uint32_t minute = 0;   // kRemind: 0..59
  bool operator==(const AskCommand&) const = default;
};

struct ClockTime {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  bool operator==(const ClockTime&) const = default;
};

inline constexpr std::string_view kRemindWhenError = "Tell me when, like: /remind call Pell at 5pm";
inline constexpr std::string_view kRemindWhatError = "Tell me what, like: /remind call Pell at 5pm";
inline constexpr std::string_view kTimerHowLongError =
    "Tell me how long, like: /timer 45min or /timer 1h";
inline constexpr std::string_view kSnoozeHowLongError =
    "Tell me how long, like: /snooze 30 or /snooze 2h";

// A line whose trimmed text begins with "/". Errors: an unknown command word ("I do not know
// /{word}. Try /help"), the two reminder texts and the two how-long texts above (a length that
// is given but cannot be read is asked again; none given means the default).
Result<AskCommand> parse_slash_command(std::string_view text);
// A line ending in "?" that is really an order; none when it is not (then it is a question).
std::optional<AskCommand> parse_bare_command(std::string_view text);

// "5pm", "17:30", "5.30", "1730", "12am", "+5"; none outside 0:00..23:59.
std::optional<ClockTime> parse_clock_time(std::string_view text);
// The text without the characters at either end that are neither letters, digits, ":" nor ".".
std::string_view trim_token(std::string_view text);

}  // namespace purrwick
