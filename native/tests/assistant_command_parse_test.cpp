// Chat orders: slash commands with their aliases and minute arguments, the reminder grammar,
// clock times, and bare orders written as questions.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "assistant/command_parse.h"

namespace purrwick {
namespace {

using Kind = AskCommand::Kind;

// Fields left at their defaults still take part in the comparison, so a stray text or clock time
// on a timer order fails the test.
AskCommand make(Kind kind, std::uint64_t minutes = 0) {
  AskCommand c;
  c.kind = kind;
  c.minutes = minutes;
  return c;
}

AskCommand remind(std::string text, std::uint32_t hour, std::uint32_t minute) {
  AskCommand c;
  c.kind = Kind::kRemind;
  c.text = std::move(text);
  c.hour = hour;
  c.minute = minute;
  return c;
}

// The error is checked first because the fields exist only on success.
std::string describe(const Result<AskCommand>& r) {
  if (!r) return "error: " + r.error();
  return "kind " + std::to_string(static_cast<int>(r->kind)) + " minutes " +
         std::to_string(r->minutes) + " text '" + r->text + "' " + std::to_string(r->hour) + ":" +
         std::to_string(r->minute);
}

// A missing length means 25 minutes for a timer and 30 for a snooze. Lengths are clamped, to 1
// through 600 and 1 through 1440, not refused: 11h is 660 and becomes 600. Digits too many for 64
// bits must also end at the upper limit instead of wrapping. Hours and minutes add up, so 1h30 is
// 90.
TEST(ParseSlashCommand, Orders) {
  // A reminder's time may open or close the text, and the opening one wins: "(5:30pm), tea on
  // 9.45" is set for 17:30 and keeps "tea on 9.45" as its text. The joining "at", "on" or "@" goes
  // with the time. A leading "me" or "me to" is dropped, but the "me" in "spam me" stays.
  struct Case {
    std::string line;
    AskCommand want;
  } cases[] = {
      {"/", make(Kind::kHelp)},
      {"//   ", make(Kind::kHelp)},
      {"/HELP", make(Kind::kHelp)},
      {"/Timer 10", make(Kind::kTimer, 10)},
      {"/timer", make(Kind::kTimer, 25)},
      {"/timer 0", make(Kind::kTimer, 1)},
      {"/timer 900", make(Kind::kTimer, 600)},
      {"/timer 900?", make(Kind::kTimer, 600)},
      {"/timer +5", make(Kind::kTimer, 5)},
      {"/timer 25min", make(Kind::kTimer, 25)},
      {"/timer 45min", make(Kind::kTimer, 45)},
      {"/timer 45 min", make(Kind::kTimer, 45)},
      {"/timer 45 please", make(Kind::kTimer, 45)},
      {"/timer for 20 minutes", make(Kind::kTimer, 20)},
      {"/focus for", make(Kind::kTimer, 25)},
      {"/timer 1h", make(Kind::kTimer, 60)},
      {"/timer 2 Hours", make(Kind::kTimer, 120)},
      {"/timer 1h30", make(Kind::kTimer, 90)},
      {"/timer 1h5m", make(Kind::kTimer, 65)},
      {"/timer 11h", make(Kind::kTimer, 600)},
      {"/timer 1234567890123456789012345", make(Kind::kTimer, 600)},
      {"/timer 1234567890123456789012345h", make(Kind::kTimer, 600)},
      {"/pomodoro\t7", make(Kind::kTimer, 7)},
      {"/snooze", make(Kind::kSnooze, 30)},
      {"/snooze 2000", make(Kind::kSnooze, 1440)},
      {"/pause 10", make(Kind::kSnooze, 10)},
      {"/snooze 2h", make(Kind::kSnooze, 120)},
      {"/snooze 90mins", make(Kind::kSnooze, 90)},
      {"/snooze 1hr", make(Kind::kSnooze, 60)},
      {"/snooze 0h", make(Kind::kSnooze, 1)},
      {"/stop now please", make(Kind::kStop)},
      {"/end", make(Kind::kStop)},
      {"/away", make(Kind::kHide)},
      {"/unsnooze", make(Kind::kWake)},
      {"/preferences", make(Kind::kSettings)},
      {"  /bye  ", make(Kind::kQuit)},
      {"/remind call Pell at 5pm", remind("call Pell", 17, 0)},
      {"/remind me to stretch at 17:30.", remind("stretch", 17, 30)},
      {"/remind at 5 pm call Pell", remind("call Pell", 17, 0)},
      {"/remindme water the plants 1730", remind("water the plants", 17, 30)},
      {"/remind call Pell at 5", remind("call Pell", 5, 0)},
      {"/remind call Pell @ 5", remind("call Pell", 5, 0)},
      {"/remind me 2024 report", remind("report", 20, 24)},
      {"/remind call Pell, at 5pm!", remind("call Pell", 17, 0)},
      {"/reminder (5:30pm), tea on 9.45", remind("tea on 9.45", 17, 30)},
      {"/remind tea on 9.45", remind("tea", 9, 45)},
      {"/remind spam me at 6am", remind("spam me", 6, 0)},
      {"/remind pay -5 to Pell at 5pm", remind("pay -5 to Pell", 17, 0)},
  };
  for (const Case& c : cases) {
    auto r = parse_slash_command(c.line);
    // This has to stop the test, since the next line reads the value that a failed parse does not
    // have.
    ASSERT_TRUE(r) << c.line << ": " << r.error();
    EXPECT_EQ(*r, c.want) << c.line << " gave " << describe(r);
  }
}

// An unknown command is echoed in lower case, accented letters included. For reminders the time is
// looked for first: with neither time nor text the answer asks when, and with a time but no text
// it asks what.
TEST(ParseSlashCommand, Errors) {
  struct Case {
    std::string line;
    std::string_view error;
  } cases[] = {
      {"/dance", "I do not know /dance. Try /help"},
      {"/DANCE", "I do not know /dance. Try /help"},
      {"/\u00c9T\u00c9 x", "I do not know /\u00e9t\u00e9. Try /help"},
      {"/remind pay rent at 7:3", kRemindWhenError},
      {"/remind call Pell", kRemindWhenError},
      {"/remind", kRemindWhenError},
      {"/remind at 5pm", kRemindWhatError},
      {"/remind me to at 5", kRemindWhatError},
      {"/remind 5pm.", kRemindWhatError},
      // A negative number is no time: asked again, never read as 1:00 or 17:00.
      {"/remind call mum at -1", kRemindWhenError},
      {"/remind call mum at (-5pm)", kRemindWhenError},
      {"/remind call mum at \u22125:30", kRemindWhenError},
      // A length that is there but cannot be read is asked again, not taken for the default.
      {"/timer -5", kTimerHowLongError},
      {"/timer soon", kTimerHowLongError},
      {"/timer +", kTimerHowLongError},
      {"/timer 1.5h", kTimerHowLongError},
      {"/timer 1h+5", kTimerHowLongError},
      {"/snooze 2days", kSnoozeHowLongError},
  };
  for (const Case& c : cases) {
    auto r = parse_slash_command(c.line);
    ASSERT_FALSE(r) << c.line << " gave " << describe(r);
    EXPECT_EQ(r.error(), c.error) << c.line;
  }
}

// "pm" adds 12 only to hours below 12 and "am" changes only 12, so 12am is 0:00, 12pm is 12:00 and
// 13pm stays 13:00. In three or four bare digits the last two are the minutes: 530 is 5:30. Hours
// end at 23 and minutes at 59. A plus sign is accepted, a minus sign is not.
TEST(ParseClockTime, Forms) {
  struct Case {
    std::string text;
    std::optional<ClockTime> want;
  } cases[] = {
      {"12am", ClockTime{0, 0}},     {"12pm", ClockTime{12, 0}},
      {"0am", ClockTime{0, 0}},      {"13am", ClockTime{13, 0}},
      {"5PM", ClockTime{17, 0}},     {"+5", ClockTime{5, 0}},
      {"5:30pm", ClockTime{17, 30}}, {"5.30", ClockTime{5, 30}},
      {" 5 pm ", ClockTime{17, 0}},  {"1730", ClockTime{17, 30}},
      {"530", ClockTime{5, 30}},     {"0930", ClockTime{9, 30}},
      {"13pm", ClockTime{13, 0}},    {"24", std::nullopt},
      {"7:60", std::nullopt},        {"5:", std::nullopt},
      {":30", std::nullopt},         {"5:30:00", std::nullopt},
      {"pm", std::nullopt},          {"", std::nullopt},
      {"-5", std::nullopt},          {"99999999999930", std::nullopt},
      {"5:+3", ClockTime{5, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_clock_time(c.text), c.want) << c.text;
}

// A final dot is kept, so removing one from "5pm." is left to the caller. Marks inside a word
// stay, as in "a-b", while a token made only of marks becomes empty. Quotation marks beyond ASCII
// and invalid bytes are trimmed from the ends as well.
TEST(TrimToken, OuterPunctuationOnly) {
  EXPECT_EQ(trim_token("(5pm),"), "5pm");
  EXPECT_EQ(trim_token("5pm."), "5pm.");
  EXPECT_EQ(trim_token("-"), "");
  EXPECT_EQ(trim_token("@"), "");
  EXPECT_EQ(trim_token("\u00abna\u00efve\u00bb"), "na\u00efve");
  EXPECT_EQ(trim_token("\xff"
                       "a-b"
                       "\xfe"),
            "a-b");
}

// An empty result means the line is to be treated as a question, so nothing here yields an error
// text. "timer?" asks about the session while "timer 10?" has a length and is an order. An
// unreadable length as in "timer soon?", which the slash form reports as an error, also falls back
// to a question. "help?" and "end?" work only with a slash.
TEST(ParseBareCommand, OnlyOrdersThatReadAsOrders) {
  struct Case {
    std::string line;
    std::optional<AskCommand> want;
  } cases[] = {
      {"timer 10?", make(Kind::kTimer, 10)},
      {"timer?", std::nullopt},
      {"STOP?", make(Kind::kStop)},
      {"exit now?", make(Kind::kQuit)},
      {"snooze for 10?", make(Kind::kSnooze, 10)},
      {"timer 1h?", make(Kind::kTimer, 60)},
      {"timer soon?", std::nullopt},
      {"remind me to call Pell at 5pm?", remind("call Pell", 17, 0)},
      {"remind me?", std::nullopt},
      {"help?", std::nullopt},
      {"end?", std::nullopt},
      {"what is the time?", std::nullopt},
      {"?", std::nullopt},
      {"hide ??  ", make(Kind::kHide)},
      {"/stop?", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_bare_command(c.line), c.want) << c.line;
}

TEST(CommandParsing, AnyBytesGiveAnAnswerOrAnError) {
  // The fixed seed, with plain remainders instead of a library distribution, gives the same lines
  // on every run and platform, so a failure can be repeated.
  std::mt19937 random(13);
  // The pieces mix grammar words with broken UTF-8: \xff is never valid, and \xe2\x80 is the start
  // of a three-byte character, here cut short. The long number fits in unsigned 64 bits but not in
  // signed, and a further digit piece beside it overflows both.
  const std::string pieces[] = {
      "/", "remind", " ",        "at",     "5",      "pm", ":",  ".",
      "?", "\xff",   "\xe2\x80", "\u00e9", "\u2003", "@",  "12", "9999999999999999999"};
  for (int i = 0; i < 2000; ++i) {
    std::string line;
    // The count runs from 0 to 11, so empty lines are tried too.
    int n = static_cast<int>(random() % 12);
    for (int k = 0; k < n; ++k) line += pieces[random() % std::size(pieces)];
    auto r = parse_slash_command(line);
    // Either outcome is allowed for random input, but an accepted reminder must have a text and a
    // real clock time, since nothing later in this loop would notice a bad one.
    if (r && r->kind == Kind::kRemind) {
      EXPECT_FALSE(r->text.empty());
      EXPECT_LE(r->hour, 23u);
      EXPECT_LE(r->minute, 59u);
    }
    (void)parse_bare_command(line);
  }
}

}  // namespace
}  // namespace purrwick
