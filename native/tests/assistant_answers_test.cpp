// Answers to chat questions: the word splitter, the topic order, each topic's wording at its
// thresholds, and the number formats.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "assistant/answers.h"

namespace purrwick {
namespace {

using Lines = std::vector<std::string>;

// A word ends at any character that is not a letter, digit or dot, so "What's" yields "what" and
// "s". Dots survive inside a word but are stripped from its ends, which keeps a site name whole
// and leaves nothing of "...?". An invalid byte such as \xff also separates words, and lowering
// covers letters beyond ASCII.
TEST(QuestionWords, SplitsLowersAndKeepsInnerDots) {
  EXPECT_EQ(question_words("What's my RAM?"), (Lines{"what", "s", "my", "ram"}));
  EXPECT_EQ(question_words("is wi-fi on"), (Lines{"is", "wi", "fi", "on"}));
  EXPECT_EQ(question_words("time on www.YouTube.com..?"), (Lines{"time", "on", "www.youtube.com"}));
  EXPECT_EQ(question_words("...?"), Lines{});
  EXPECT_EQ(question_words("caf\u00c9\xff"
                           "bar"),
            (Lines{"caf\u00e9", "bar"}));
}

TEST(Formats, BytesDurationsUptimeAndTemperatures) {
  EXPECT_EQ(format_bytes(0), "0 MB");
  EXPECT_EQ(format_bytes(524288), "1 MB");  // half a MiB rounds up
  // The unit is chosen from the raw byte count before rounding, so one byte under a GiB stays in
  // MB and rounds up to 1024 there.
  EXPECT_EQ(format_bytes((1ull << 30) - 1), "1024 MB");
  EXPECT_EQ(format_bytes(1ull << 30), "1.0 GB");
  // 2^64 - 1 over 2^30 rounds to 2^34, which is 17179869184.
  EXPECT_EQ(format_bytes(std::numeric_limits<std::uint64_t>::max()), "17179869184.0 GB");

  // Durations round to the nearest minute before the hour form is chosen: 3570 s is 59.5 min,
  // becomes 60 and prints as 1h 00m. The largest value leaves 15 s after its whole hours, and
  // adding half a minute to it for rounding must not wrap round to a tiny duration.
  struct D {
    std::uint64_t seconds;
    const char* want;
  } durations[] = {{29, "0 min"},    {30, "1 min"},    {3569, "59 min"},
                   {3570, "1h 00m"}, {3900, "1h 05m"}, {UINT64_MAX, "5124095576030431h 00m"}};
  for (const D& d : durations) EXPECT_EQ(format_duration(d.seconds), d.want) << d.seconds;

  // Uptime rounds down where durations round to nearest, so 3599 s is still 59 min. From a full
  // day on, the minutes give way to a day count, with "day" in the singular for one.
  D uptimes[] = {{59, "0 min"},      {3599, "59 min"},    {3600, "1h 00m"},
                 {86399, "23h 59m"}, {86400, "1 day 0h"}, {172800, "2 days 0h"}};
  for (const D& d : uptimes) EXPECT_EQ(format_uptime(d.seconds), d.want) << d.seconds;

  // The total comes first, then the free space. A total of zero must give 0% without dividing by
  // it.
  EXPECT_EQ(format_free_space(0, 0), "0 MB free of 0 MB (0%)");
  // Half of an odd maximum is just under 50%, so the percentage rounds down to 49. Multiplying the
  // free bytes by 100 in 64 bits would overflow here.
  EXPECT_EQ(format_free_space(UINT64_MAX, UINT64_MAX / 2),
            "8589934592.0 GB free of 17179869184.0 GB (49%)");
  // A value that rounds to zero from below must not print as "-0".
  EXPECT_EQ(temperature_text(-0.4), "0\u00b0C");
  // Halves round away from zero on both sides, so 2.5 becomes 3 and -2.5 becomes -3.
  EXPECT_EQ(temperature_text(2.5), "3\u00b0C");
  EXPECT_EQ(temperature_text(-2.5), "-3\u00b0C");
  // Neither NaN nor a huge double can be converted to an integer directly in C++. NaN becomes 0
  // and 1e300 stops at the largest signed 64-bit value.
  EXPECT_EQ(temperature_text(std::numeric_limits<double>::quiet_NaN()), "0\u00b0C");
  EXPECT_EQ(temperature_text(1e300), "9223372036854775807\u00b0C");
}

// The last label of the host is dropped and what precedes it stays one token with its inner dots,
// so "news.example.co.in" gives "news.example.co". Path parts are tokens too. A name as short as
// "x" gives none, as it would match too easily in ordinary text.
TEST(SiteTokens, NamesAQuestionCanUse) {
  EXPECT_EQ(site_tokens("youtube.com/shorts"), (Lines{"youtube", "shorts"}));
  EXPECT_EQ(site_tokens("x.com"), Lines{});
  EXPECT_EQ(site_tokens("www.reddit.com"), (Lines{"www.reddit"}));
  EXPECT_EQ(site_tokens("news.example.co.in"), (Lines{"news.example.co"}));
}

// Only the uptime is filled in. Other facts keep their defaults, which several topics report as
// "could not read", so each test sets just what its question needs.
AskFacts base_facts() {
  AskFacts f;
  f.uptime_seconds = 100;
  return f;
}

// A question can hold words of several topics and only one may answer. Memory beats battery, a
// named site beats the timer, "how long" beats closed tabs, and a greeting gives way to a real
// topic or to a longer sentence it merely opens.
TEST(ComposeAnswer, TopicOrderAndTieBreaks) {
  AskFacts f = base_facts();
  // With no programs listed, the title falls back to the amount in use: 8 GB total less 2 GB
  // available is 6 GB.
  f.memory = MemoryFacts{{}, 8ull << 30, 2ull << 30};
  f.battery = BatteryFacts{};
  f.cpu = CpuFacts{};
  // The row holds seconds used today and then the daily budget, so 60 and 600 read as 1 min of 10
  // min.
  f.site_rows = {{"youtube.com", 60, 600}};
  struct Case {
    std::string question;
    std::string title;
  } cases[] = {
      {"?", "Ask with a ? or tell me with a /"},
      {"help me", "Ask with a ? or tell me with a /"},
      {"list commands", "Ask with a ? or tell me with a /"},
      {"what can you do", "Ask with a ? or tell me with a /"},
      {"what can", "I do not know that one."},
      {"hi", "Hi!"},
      {"good morning kitty", "Hi!"},
      {"hi there how are you doing", "I do not know that one."},
      {"hi cpu", "Processor 0% busy"},
      {"is my battery eating memory?", "6.0 GB of 8.0 GB in use"},
      {"wifi?", "Offline \u2014 no internet connection right now."},
      {"is wi-fi on", "Offline \u2014 no internet connection right now."},
      {"how long on youtube with my timer?", "youtube.com: 1 min of 10 min used today"},
      {"how long have I had tabs closed?", "1 min on watched sites today"},
      {"what did I close?", "Nothing closed since I started. Good day, or a quiet one."},
      {"timer?", "No focus session running."},
      {"notes?", "No notes yet. Type one here and press Enter."},
      {"uptime?", "Up for 1 min"},
  };
  for (const Case& c : cases) {
    Reply r = compose_answer(c.question, f);
    EXPECT_EQ(r.title, c.title) << c.question;
    EXPECT_FALSE(r.did) << c.question;
    // The bubble is derived from the title, cut to at most 44 characters, so the two cannot
    // disagree.
    EXPECT_EQ(r.bubble, shorten(r.title, 44)) << c.question;
  }
  // The spaces around the name are trimmed before it goes into the greeting.
  f.greeting = "  Ann ";
  EXPECT_EQ(compose_answer("hello", f).title, "Hi Ann!");
}

TEST(ComposeAnswer, Memory) {
  AskFacts f = base_facts();
  EXPECT_EQ(compose_answer("ram?", f).title, "I could not read memory just now.");
  // The sizes are unsigned, so total less available would wrap to an enormous figure here unless
  // it is held at zero.
  f.memory = MemoryFacts{{{"Chrome", 3ull << 30, 12},
                          {"Word", 200ull << 20, 1},
                          {"Tool", 100ull << 20, 2},
                          {"Four", 1ull << 20, 1}},
                         16ull << 30,
                         20ull << 30};  // more available than total: 0 used
  Reply r = compose_answer("ram?", f);
  // The title names three programs while the lines list all four. The process count appears only
  // when it is above one, so Word and Four show none.
  EXPECT_EQ(r.title, "Chrome 3.0 GB, Word 200 MB, Tool 100 MB");
  EXPECT_EQ(r.lines, (Lines{"0 MB of 16.0 GB in use (0%)", "Chrome  \u2014  3.0 GB, 12 processes",
                            "Word  \u2014  200 MB", "Tool  \u2014  100 MB, 2 processes",
                            "Four  \u2014  1 MB"}));
}

TEST(ComposeAnswer, BatteryAtItsThresholds) {
  auto battery = [](std::uint8_t percent, bool on_ac, bool charging,
                    std::optional<std::uint32_t> minutes) {
    AskFacts f = base_facts();
    // The second flag says whether the level is known; 255 makes it false and the answer then says
    // "unknown level".
    f.battery = BatteryFacts{true, percent <= 100, percent, on_ac, charging, minutes};
    return compose_answer("battery?", f);
  };
  // The low-battery line needs a level of 15 or less and no mains power. At 16, or at 15 when
  // plugged in, it is absent. Charging is named in preference to merely plugged in.
  struct Case {
    Reply reply;
    std::string title;
    Lines lines;
  } cases[] = {
      {battery(15, false, false, 90), "Battery 15%, about 1h 30m left", {"Low. Plug in soon."}},
      {battery(15, true, false, std::nullopt), "Battery 15%, plugged in", {}},
      {battery(15, true, true, std::nullopt), "Battery 15%, charging", {}},
      {battery(16, false, false, std::nullopt), "Battery 16%, on battery", {}},
      {battery(255, false, false, std::nullopt), "Battery unknown level, on battery", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reply.title, c.title);
    EXPECT_EQ(c.reply.lines, c.lines) << c.title;
  }
  AskFacts f = base_facts();
  EXPECT_EQ(compose_answer("battery?", f).title, "I could not read the battery just now.");
  // A default value means the read worked and found no battery, which is a different answer from
  // the unset optional above.
  f.battery = BatteryFacts{};
  EXPECT_EQ(compose_answer("battery?", f).title,
            "No battery here \u2014 this is a desktop, or it is not reporting one.");
}

TEST(ComposeAnswer, DisksAndTheNearlyFullLine) {
  AskFacts f = base_facts();
  EXPECT_EQ(compose_answer("disk?", f).title, "I could not read the drives just now.");
  f.drives = {{"/", 1000ull << 20, 100ull << 20}};  // exactly 10 % free: not nearly full
  Reply one = compose_answer("disk?", f);
  EXPECT_EQ(one.title, "/: 100 MB free of 1000 MB (10%)");
  // A single drive is told in full by the title, so no line repeats it.
  EXPECT_TRUE(one.lines.empty());

  // The percentage comes from raw bytes even where the sizes round to 0 MB. The nearly-full line
  // names the first drive that qualifies, so /srv gets none although it has less room.
  f.drives = {{"/", 1000, 99}, {"/home", 0, 0}, {"/srv", 1000, 5}};  // 9.9 % rounds down to 9
  Reply many = compose_answer("how much space left?", f);
  EXPECT_EQ(many.title, "3 drives");
  EXPECT_EQ(many.lines,
            (Lines{"/:  \u2014  0 MB free of 0 MB (9%)", "/home:  \u2014  0 MB free of 0 MB (0%)",
                   "/srv:  \u2014  0 MB free of 0 MB (0%)", "/: is nearly full."}));
}

TEST(ComposeAnswer, ProcessorShares) {
  AskFacts f = base_facts();
  // The title takes the first three shares that round to at least 1%, so Small at 0.4 is passed
  // over and Half at 0.5 shows as 1%. The lines keep the given order, print shares under 1 with a
  // decimal and stop at six, which leaves Seven out.
  f.cpu = CpuFacts{37,
                   {{"Chrome", 12.5f},
                    {"Tool", 1.0f},
                    {"Small", 0.4f},
                    {"Half", 0.5f},
                    {"Five", 0.3f},
                    {"Six", 0.2f},
                    {"Seven", 0.1f}}};
  Reply r = compose_answer("why so slow", f);
  EXPECT_EQ(r.title, "Processor 37% busy: Chrome 13%, Tool 1%, Half 1%");
  EXPECT_EQ(r.lines, (Lines{"Chrome  \u2014  13%", "Tool  \u2014  1%", "Small  \u2014  0.4%",
                            "Half  \u2014  0.5%", "Five  \u2014  0.3%", "Six  \u2014  0.2%"}));
}

TEST(ComposeAnswer, UptimeRestartLine) {
  AskFacts f = base_facts();
  // 604800 s is exactly seven days, and the restart advice starts one second later, although the
  // title then still reads "7 days 0h".
  f.uptime_seconds = 604800;
  EXPECT_TRUE(compose_answer("uptime?", f).lines.empty());
  f.uptime_seconds = 604801;
  EXPECT_EQ(compose_answer("uptime?", f).title, "Up for 7 days 0h");
  EXPECT_EQ(compose_answer("uptime?", f).lines, Lines{"A restart would not hurt."});
  f.uptime_seconds.reset();
  EXPECT_EQ(compose_answer("uptime?", f).title, "I could not read the uptime just now.");
}

TEST(ComposeAnswer, SitesClosedTabsTimerAndNotes) {
  AskFacts f = base_facts();
  // 700 s against a budget of 600 s is over the limit. The other two rows have a budget of zero.
  f.site_rows = {{"reddit.com", 700, 600}, {"x.com", 0, 0}, {"news.example.com/feed", 0, 0}};
  EXPECT_EQ(compose_answer("reddit?", f).lines,
            Lines{"Time is up on it; I close it when it comes up."});
  f.closes_tabs = false;  // nag mode: the cat only scolds
  EXPECT_EQ(compose_answer("time on reddit?", f).lines,
            Lines{"Time is up on it; I tell you off when it comes up."});
  f.closes_tabs = true;
  EXPECT_EQ(compose_answer("feed?", f).lines, Lines{"0 min left"});  // budget 0: never "time up"
  // No site is named, so the title gives the total: 700 s is 11.7 min and rounds to 12.
  Reply all = compose_answer("time spent?", f);
  EXPECT_EQ(all.title, "12 min on watched sites today");
  EXPECT_EQ(all.lines[0], "reddit.com  \u2014  12 min of 10 min");

  // Titles are stored oldest first and shown newest first, at most five of them, while the count
  // in the answer covers all seven. The 80-character title is cut to 69 characters plus an
  // ellipsis, 70 in all.
  for (int i = 1; i <= 6; ++i) f.closed_titles.push_back("T" + std::to_string(i));
  f.closed_titles.push_back(std::string(80, 'x'));
  // The closes known are the trail's since the start (after a restart, not the day's).
  f.closed_since = "since I started at 09:05";
  Reply closed = compose_answer("what did I close?", f);
  EXPECT_EQ(closed.title, "Closed 7 tabs since I started at 09:05");
  EXPECT_EQ(closed.lines, (Lines{std::string(69, 'x') + "\u2026", "T6", "T5", "T4", "T3"}));
  // The title comes back unchanged, markup characters included, so whatever displays it has to
  // treat it as plain text.
  f.closed_titles = {"<b>only</b>"};
  EXPECT_EQ(compose_answer("tabs?", f).title, "Closed 1 tab since I started at 09:05");
  EXPECT_EQ(compose_answer("tabs?", f).lines, Lines{"<b>only</b>"});
  // Older trail entries dropped: no more than "at least", and no "nothing since the start".
  f.closed_complete = false;
  EXPECT_EQ(compose_answer("tabs?", f).title, "Closed at least 1 tab since I started at 09:05");
  f.closed_titles.clear();
  EXPECT_EQ(compose_answer("tabs?", f).title, "Nothing closed lately.");
  // Only a complete record allows the firm claim that nothing was closed since the start.
  f.closed_complete = true;
  EXPECT_EQ(compose_answer("tabs?", f).title,
            "Nothing closed since I started at 09:05. Good day, or a quiet one.");

  // Zero seconds left is still a running session; only an unset value means there is none.
  f.session_left = 0;
  EXPECT_EQ(compose_answer("timer?", f).title, "Focus session: 0 min left");

  // The preview takes the last note up to its first line break, and the carriage return must not
  // remain at its end.
  f.note_texts = {"first", "Buy milk\r\nand eggs"};
  Reply notes = compose_answer("notes?", f);
  EXPECT_EQ(notes.title, "2 notes");
  EXPECT_EQ(notes.lines, (Lines{"Last: Buy milk", "They are all on the Notes tab."}));
}

TEST(ComposeAnswer, WeatherOutcomes) {
  AskFacts f = base_facts();
  EXPECT_EQ(compose_answer("weather?", f).title, "I could not find where you are.");
  f.weather = PlaceNotFound{"Atlantis Deep"};
  EXPECT_EQ(compose_answer("weather?", f).title, "I could not find a place called Atlantis Deep.");
  f.weather = Unreachable{};
  // The last argument supplies the host named in the unreachable message.
  EXPECT_EQ(compose_answer("weather?", f, "forecast.example").lines,
            Lines{"No internet, or forecast.example is not answering just now."});
  f.weather = RateLimited{};
  EXPECT_EQ(compose_answer("rain?", f).lines.size(), 2u);

  WeatherReport w;
  w.place = "Chennai";
  w.description = "light rain";
  // These fractions pin the rounding: 29.5 becomes 30, 33.4 becomes 33 and a wind of 12.5 becomes
  // 13.
  w.temperature_c = 29.5;
  w.feels_like_c = 33.4;
  w.wind_kmh = 12.5;
  w.high_c = 31;
  w.low_c = 26;
  w.humidity_percent = 80;
  w.rain_chance_percent = 60;
  w.age_minutes = 4;
  w.place_source = PlaceSource::kSavedPlace;
  f.weather = w;
  Reply r = compose_answer("is it hot?", f);
  EXPECT_EQ(r.title, "Chennai: 30\u00b0C, light rain");
  EXPECT_EQ(r.lines,
            (Lines{"Today 26\u00b0C to 31\u00b0C, 60% chance of rain",
                   "Feels like 33\u00b0C, humidity 80%, wind 13 km/h", "From 4 min ago.",
                   "Could not find where you are; this is the last place you asked about."}));
  // The rate-limit note joins the age line. An unset rain chance drops its clause instead of
  // printing 0%, and a place named by the user needs no remark about its source, which leaves the
  // age line last.
  w.stale_rate_limited = true;
  w.rain_chance_percent.reset();
  w.place_source = PlaceSource::kNamed;
  f.weather = w;
  r = compose_answer("forecast?", f);
  EXPECT_EQ(r.lines[0], "Today 26\u00b0C to 31\u00b0C");
  EXPECT_EQ(r.lines.back(),
            "From 4 min ago \u2014 the service has had too many requests from this network today.");
}

// These tests are independent of the topic order, so one question can ask for both memory and
// processor facts, even though compose_answer then picks a single topic.
TEST(KeywordTests, PickTheSlowFacts) {
  EXPECT_TRUE(is_memory_question("who is hogging ram"));
  EXPECT_TRUE(is_cpu_question("MEMORY and CPU?"));
  EXPECT_TRUE(is_memory_question("MEMORY and CPU?"));
  EXPECT_FALSE(is_weather_question("MEMORY and CPU?"));
  EXPECT_TRUE(is_weather_question("umbrella today?"));
}

}  // namespace
}  // namespace purrwick
