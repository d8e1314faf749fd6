// libFuzzer target for the chat's orders: any line, as a slash command, a bare order or a clock
// time, gives an order within its limits or a message, never a crash.
#include "assistant/command_parse.h"
#include "fuzz_check.h"
#include "text/unicode.h"

namespace {

using purrwick::AskCommand;
using purrwick::fuzz::require;

void check_order(const AskCommand& c, bool valid_text) {
  switch (c.kind) {
    case AskCommand::Kind::kTimer:
      require(c.minutes >= 1 && c.minutes <= 600, "a timer outside 1..600 minutes");
      break;
    case AskCommand::Kind::kSnooze:
      require(c.minutes >= 1 && c.minutes <= 1440, "a snooze outside 1..1440 minutes");
      break;
    case AskCommand::Kind::kRemind:
      require(!c.text.empty(), "a reminder without a text");
      require(c.hour <= 23 && c.minute <= 59, "a reminder outside 0:00..23:59");
      // A reminder's text is a piece of the line: valid text stays valid (no split character).
      if (valid_text) require(purrwick::is_valid_utf8(c.text), "a reminder text cut mid-character");
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = purrwick::fuzz::as_text(data, size);
  const bool valid = purrwick::is_valid_utf8(line);
  if (auto slash = purrwick::parse_slash_command(line)) {
    check_order(*slash, valid);
  } else {
    require(!slash.error().empty(), "a refused command without a message");
  }
  if (auto bare = purrwick::parse_bare_command(line)) check_order(*bare, valid);
  if (auto time = purrwick::parse_clock_time(line)) {
    require(time->hour <= 23 && time->minute <= 59, "a clock time outside 0:00..23:59");
  }
  const std::string_view token = purrwick::trim_token(line);
  require(token.empty() || line.find(token) != std::string_view::npos, "a token not of the line");
  return 0;
}
