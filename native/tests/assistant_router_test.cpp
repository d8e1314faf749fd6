// The chat's entry: sorting lines into orders, questions and notes, carrying orders out on the
// state, gathering the facts of a question, and the "asked" event after every line.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "app/command_bodies.h"
#include "core/task_runner.h"
#include "services_harness.h"
#include "assistant/router.h"
#include "config/config_file.h"
#include "text/unicode.h"

namespace purrwick::testing {
namespace {

struct ChatHarness : AppHarness {
  ChatServices services;
  int settings_opened = 0;
  ChatHarness() {
    // Counting replaces opening, so a line that asks for the settings leaves no window behind in
    // these tests. The command tests further down pass their own services and do look for the
    // window.
    services.open_settings = [this] { ++settings_opened; };
    // The pet window has to exist before the first line: "asked" is addressed to it, and the hide
    // test dereferences host.find("pet").
    open("pet");
  }
  Reply ask(std::string_view text) {
    Reply r = route_ask(app, *state, text, services);
    auto sent = host.take_events();
    // Exactly one "asked" to the pet window, carrying the bubble, after everything else.
    EXPECT_FALSE(sent.empty()) << text;
    // EXPECT does not stop the test, so this guard keeps back() and pop_back() off an empty list
    // when nothing was sent.
    if (!sent.empty()) {
      EXPECT_EQ(sent.back(), (EmittedEvent{"pet", "asked", json::json_string(r.bubble)})) << text;
      sent.pop_back();
    }
    // With the last event taken off, one more "asked" among the rest would mean the line was
    // answered twice.
    for (const auto& e : sent) EXPECT_NE(e.name, "asked") << text;
    // Holds the events of the latest line alone, as "target:name" without the payload; "*" is the
    // target of an event sent to every window, as in "*:pet-visible".
    last_events.clear();
    for (const auto& e : sent) last_events.push_back(e.target + ":" + e.name);
    return r;
  }
  std::vector<std::string> last_events;
};

// The rows build on each other. "/timer 900" is held to 600 minutes, so "timer?" right after it
// reads 10h 00m; the first "/stop" and "/wake" end something and their repeats find nothing. A
// trailing ? is tolerated after an order's argument ("/timer 900?") but belongs to the word in
// "/help?", which is therefore unknown. In "/remind me 2024 report" the four digits are read as
// 20:24, while 7:3 is refused as a time. The bubble may differ from the title: "hm?" marks a line
// that was not understood.
TEST(RouteAsk, SortsLines) {
  struct Case {
    std::string line;
    std::string title;
    std::string bubble;
    bool did;
  } cases[] = {
      {"/dance", "I do not know /dance. Try /help", "hm?", false},
      {"/timer 900", "Focus session started, 600 min", "Focus session started, 600 min", true},
      {"timer?", "Focus session: 10h 00m left", "Focus session: 10h 00m left", false},
      {"/timer 900?", "Focus session started, 600 min", "Focus session started, 600 min", true},
      {"/timer 1h", "Focus session started, 60 min", "Focus session started, 60 min", true},
      {"/timer -5", "Tell me how long, like: /timer 45min or /timer 1h", "hm?", false},
      {"snooze for 10?", "Snoozing for 10 min. No tabs closed till then.", "", true},
      {"/remind pay rent at 7:3", "Tell me when, like: /remind call Pell at 5pm", "hm?", false},
      {"/remind me 2024 report", "I will remind you at 20:24: report",
       "I will remind you at 20:24: report", true},
      {"?", "Ask with a ? or tell me with a /", "Ask with a ? or tell me with a /", false},
      {"/help?", "I do not know /help?. Try /help", "hm?", false},
      {"  uptime?  ", "Up for 1h 00m", "Up for 1h 00m", false},
      {"/stop", "Focus session stopped.", "Focus session stopped.", true},
      {"/stop", "No focus session was running.", "no timer", false},
      {"/wake", "Awake. Back on patrol.", "", true},
      {"/wake", "I was not snoozing.", "awake", false},
      {"/settings", "Opening settings.", "Opening settings.", true},
      {"hide?", "Hiding. The tray menu brings me back.", "", true},
  };
  // One harness for the whole table; a fresh one per row would break the rows that depend on a
  // running session or snooze.
  ChatHarness h;
  for (const Case& c : cases) {
    Reply r = h.ask(c.line);
    EXPECT_EQ(r.title, c.title) << c.line;
    EXPECT_EQ(r.bubble, c.bubble) << c.line;
    EXPECT_EQ(r.did, c.did) << c.line;
  }
  EXPECT_EQ(h.settings_opened, 1);
  // Taken after the last ask, because routing a line needs this same lock.
  auto s = h.state->lock();
  // One reminder and not two: the refused "pay rent" line must leave nothing half stored.
  ASSERT_EQ(s->config.reminders.size(), 1u);
  EXPECT_EQ(s->config.reminders[0].text, "report");
  EXPECT_EQ(s->config.reminders[0].at, "2026-12-15T20:24");  // the clock says 12:00 that day
  EXPECT_TRUE(s->config.reminders[0].enabled);
  EXPECT_FALSE(s->config.reminders[0].done);
}

// A line that ends in another script's question mark is a question (or a bare order), never a
// note: what the popup sends when its user writes in Arabic, Japanese, Greek and the rest.
TEST(RouteAsk, EveryScriptsQuestionMarkAsks) {
  ChatHarness h;
  // 3600 seconds is the "1h 00m" that each mark below has to bring out.
  h.machine->uptime = 3600;
  // The marks take two, three or four bytes in UTF-8, and one row has a space before the mark, so
  // neither a fixed byte count nor a check of the last byte would recognise them all.
  const char* lines[] = {"uptime\u061F", "uptime\uFF1F",    "uptime \uFF1F", "uptime\u037E",
                         "uptime\u1367", "uptime\u2E2E",    "uptime\uFE56",  "uptime\u055E",
                         "uptime\u2049", "uptime\U00011143"};
  for (const char* line : lines) {
    Reply r = h.ask(line);
    EXPECT_EQ(r.title, "Up for 1h 00m") << line;
  }
  // A whole question in Arabic holds no English keyword to answer from. Its exact answer is left
  // open; what matters is that it is not filed as a note.
  EXPECT_EQ(h.ask("\u0643\u0645 \u0627\u0644\u0633\u0627\u0639\u0629\u061F").title.find("Noted"),
            std::string::npos);
  EXPECT_EQ(h.ask("hide\uFF1F").title, "Hiding. The tray menu brings me back.");
  // Checks the store as well as the titles, since a line could be answered and still be saved.
  EXPECT_TRUE(h.state->lock()->config.notes.empty());
}

// Checks that an order typed in the chat changes the state, sends its event and, for a reminder,
// reaches the disk. The steps run in order on one harness: the snooze has to be there for "/wake"
// to end it.
TEST(RouteAsk, OrdersGoThroughTheStateActions) {
  ChatHarness h;
  h.ask("/timer 25");
  EXPECT_EQ(h.last_events, (std::vector<std::string>{"pet:session"}));
  {
    // The inner block gives the lock back before the next line is asked, which needs it too.
    auto s = h.state->lock();
    ASSERT_TRUE(s->session);
    EXPECT_EQ(s->session->length, std::chrono::minutes(25));
  }
  h.ask("/snooze 10");
  EXPECT_EQ(h.last_events, (std::vector<std::string>{"pet:snoozed"}));
  h.ask("/wake");
  EXPECT_EQ(h.last_events, (std::vector<std::string>{"pet:snooze-over"}));
  {
    auto s = h.state->lock();
    EXPECT_FALSE(s->snooze_until);
    // The trail tells a snooze that was cut short from one that ran out, so the detail is checked
    // and not just the cleared time.
    EXPECT_EQ(s->trail.back().detail, "ended early");
  }
  // The clock stands at 12:00, so 12:01 is still today. The event goes out as the reminder is
  // stored, a minute before it is due.
  h.ask("/remind stretch at 12:01");
  EXPECT_EQ(h.last_events, (std::vector<std::string>{"*:reminder-fired"}));
  // Read back from the file, not from memory: a reminder that was not saved would be lost at the
  // next start.
  auto file = config_from_json_text(h.config_file());
  ASSERT_TRUE(file);
  ASSERT_EQ(file->reminders.size(), 1u);
  EXPECT_EQ(file->reminders[0].at, "2026-12-15T12:01");
  h.ask("/hide");
  EXPECT_EQ(h.last_events, (std::vector<std::string>{"*:pet-visible"}));
  EXPECT_FALSE(h.host.find("pet")->visible);
}

// The time must lie strictly after the current minute, otherwise the date moves on by one calendar
// day. That step has to carry over months and years (31 Dec to 1 Jan) and follow the leap rule:
// 2000 and 2028 have a 29 February, 2100 does not, being divisible by 100 but not by 400. The last
// row asks for midnight at midnight and gets the next day.
TEST(ReminderAt, TodayOrTheNextCalendarDay) {
  struct Case {
    LocalTime now;
    std::uint32_t hour, minute;
    const char* want;
  } cases[] = {
      {{2026, 6, 10, 17, 4}, 17, 5, "2026-06-10T17:05"},  // the next minute: today
      {{2026, 6, 10, 17, 5}, 17, 5, "2026-06-11T17:05"},  // this minute: tomorrow
      {{2026, 6, 30, 18, 0}, 8, 0, "2026-07-01T08:00"},
      {{2026, 12, 31, 23, 0}, 8, 0, "2027-01-01T08:00"},
      {{2028, 2, 28, 9, 0}, 8, 0, "2028-02-29T08:00"},
      {{2000, 2, 28, 9, 0}, 8, 0, "2000-02-29T08:00"},
      {{2027, 2, 28, 9, 0}, 8, 0, "2027-03-01T08:00"},
      {{2100, 2, 28, 9, 0}, 8, 0, "2100-03-01T08:00"},
      {{2028, 2, 29, 9, 0}, 8, 0, "2028-03-01T08:00"},
      {{2026, 1, 1, 0, 0}, 0, 0, "2026-01-02T00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(reminder_at(c.now, c.hour, c.minute), c.want) << c.want;
}

TEST(RouteAsk, NotesAreStoredTrimmedAndBlankLinesAreNot) {
  ChatHarness h;
  std::filesystem::create_directories(h.dir);
  // A save writes the whole config, which would replace this odd content, so finding it unchanged
  // proves that a blank line wrote nothing.
  std::ofstream(h.dir + "/config.json") << "{\"marker\": 1}";
  // U+3000 is the wide space of East Asian text; it has to count as blank although it is not
  // ASCII.
  for (const char* blank : {"", "   ", "\t\u3000 "}) {
    Reply r = h.ask(blank);
    // A blank line is still acknowledged as noted, with did set, although nothing is stored.
    EXPECT_EQ(r, (Reply{"Noted.", {}, "noted", true}));
    EXPECT_EQ(h.config_file(), "{\"marker\": 1}");  // untouched
    EXPECT_TRUE(h.last_events.empty());
  }
  // The note's stamp comes from this local time, to the minute and padded with zeros: 5:06 on 4
  // March becomes 2026-03-04T05:06.
  h.clock.set_local({2026, 3, 4, 5, 6});
  Reply r = h.ask("  buy milk \n");
  EXPECT_TRUE(r.did);
  EXPECT_TRUE(h.last_events.empty());  // neither notes-changed nor note-saved
  auto file = config_from_json_text(h.config_file());
  ASSERT_TRUE(file);
  ASSERT_EQ(file->notes.size(), 1u);
  EXPECT_EQ(file->notes[0].text, "buy milk");
  EXPECT_EQ(file->notes[0].at, "2026-03-04T05:06");
}

TEST(RouteAsk, QuestionsSeeTheStateAndTheMachine) {
  ChatHarness h;
  // With no greeting name set, the greeting uses the part of the account name after the dot, with
  // a capital.
  h.machine->account = "john.smith";
  h.machine->power = PowerStatus{true, 40, false, false, 3600};
  h.machine->volumes = {{"/", 100ull << 30, 50ull << 30}};
  // 90000 s is 86400 + 3600, hence "1 day 1h".
  h.machine->uptime = 90000;
  h.machine->connected = false;
  {
    auto s = h.state->lock();
    // One site in use, one switched off and one with a blank address: "sites?" must list just the
    // first. Its usage of 600 s out of 1800 s reads as 10 min of 30 min.
    s->config.sites = {{"youtube.com", 30, true}, {"reddit.com", 10, false}, {"  ", 5, true}};
    s->site_usage["youtube.com"] = {600, 1800};
  }
  EXPECT_EQ(h.ask("hi?").title, "Hi Smith!");
  EXPECT_EQ(h.ask("battery?").title, "Battery 40%, about 1h 00m left");
  EXPECT_EQ(h.ask("disk?").title, "/: 50.0 GB free of 100.0 GB (50%)");
  EXPECT_EQ(h.ask("uptime?").title, "Up for 1 day 1h");
  EXPECT_EQ(h.ask("online?").title, "Offline \u2014 no internet connection right now.");
  EXPECT_EQ(h.ask("youtube?").title, "youtube.com: 10 min of 30 min used today");
  EXPECT_EQ(h.ask("sites?").lines,
            std::vector<std::string>{"youtube.com  \u2014  10 min of 30 min"});
  EXPECT_EQ(h.ask("weather?").title, "I could not reach the weather service.");
  {
    auto s = h.state->lock();
    // A chosen name wins over the account name and is trimmed before use.
    s->config.cat.greeting_name = " Pell ";
  }
  EXPECT_EQ(h.ask("hello there?").title, "Hi Pell!");
}

TEST(RouteAsk, SlowAndBlockingProbesRunWithoutTheLock) {
  ChatHarness h;
  std::vector<std::string> probed;
  // Called from inside each probe, on the thread that routes the line, so it sees whether the lock
  // is held at that very moment.
  h.machine->on_probe = [&](std::string_view what) {
    probed.emplace_back(what);
    // Another thread can take the lock while the probe runs.
    auto other = std::async(std::launch::async, [&] { auto s = h.state->lock(); });
    // The wait is generous so that a busy machine does not fail the test; if the lock were held by
    // the router it would run out.
    EXPECT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready) << what;
  };
  // Naming both processor and memory brings in their samplers as well. Power, disks, uptime,
  // connection and account are probed although the question does not mention them.
  h.ask("is the cpu busy or is it memory?");
  for (const char* want : {"power_status", "local_volumes", "uptime_seconds", "internet_connected",
                           "account_name", "memory_status", "system_times", "process_times"}) {
    EXPECT_NE(std::find(probed.begin(), probed.end(), want), probed.end()) << want;
  }
  EXPECT_EQ(h.clock.sleeps(), 1);  // the half second between the processor samples
}

TEST(RouteAsk, AFailureInsideStillAnswers) {
  ChatHarness h;
  // Whatever a probe throws must stay inside the router: the line still gets a reply, and ask()
  // checks that "asked" is still sent.
  h.machine->on_probe = [](std::string_view) { throw std::runtime_error("probe broke"); };
  Reply r = h.ask("battery?");
  EXPECT_EQ(r.bubble, "hm?");
  EXPECT_FALSE(r.did);
}

// A "closed" entry names no tab, so it takes its title from the latest "time up" before it. In the
// first trail C takes the place of B, giving A and C; A, B, closed gives B alone. A "closed" with
// no "time up" before it adds nothing, unrelated entries in between do no harm, and the event
// names are matched with their case.
TEST(ClosedTitles, PairsTimeUpWithClosed) {
  auto trail = [](std::vector<std::pair<std::string, std::string>> entries) {
    std::vector<TrailEntry> out;
    for (auto& [event, detail] : entries) out.push_back({event, "", detail, "+0:00"});
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(closed_titles(trail({{"time up", "A"},
                                 {"closed", ""},
                                 {"time up", "B"},
                                 {"skipped", "x"},
                                 {"time up", "C"},
                                 {"closed", ""}})),
            (V{"A", "C"}));
  EXPECT_EQ(closed_titles(trail({{"time up", "A"}, {"time up", "B"}, {"closed", ""}})), V{"B"});
  EXPECT_EQ(closed_titles(trail({{"closed", ""}, {"time up", "A"}, {"snooze", "5 min"}})), V{});
  EXPECT_EQ(closed_titles(trail({{"time up", "A"}, {"session", "x"}, {"closed", ""}})), V{"A"});
  EXPECT_EQ(closed_titles(trail({{"Time up", "A"}, {"closed", ""}})), V{});
}

// The start is now minus the time elapsed, and the wording follows calendar days, not 24-hour
// spans: 20 minutes before 00:10 is already yesterday. 09:30:15 less 25 min is 09:05:15, shown
// without its seconds. Further back, the count of days replaces the time.
TEST(SinceStart, OnTheLocalCalendar) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  LocalTime now{2026, 3, 1, 9, 30, 15};
  EXPECT_EQ(since_start(now, minutes(25)), "since I started at 09:05");
  EXPECT_EQ(since_start(now, seconds(0)), "since I started at 09:30");
  EXPECT_EQ(since_start(now, hours(10)), "since I started yesterday at 23:30");  // 28 Feb
  EXPECT_EQ(since_start(now, hours(24 * 3)), "since I started 3 days ago");
  EXPECT_EQ(since_start(LocalTime{2027, 1, 1, 0, 10, 0}, minutes(20)),
            "since I started yesterday at 23:50");
}

// After a restart the trail is empty whatever was closed earlier in the day: the answer says
// what the program knows, from when it started, and follows the mode.
TEST(RouteAsk, ClosedTabsSinceTheStartAndTheMode) {
  ChatHarness h;
  h.clock.set_local({2026, 12, 15, 14, 0, 0});
  // Elapsed time and local time are separate on this clock, so both are moved by the same 50
  // minutes; 14:50 less 50 min gives the 14:00 in the answer.
  h.clock.advance(std::chrono::minutes(50));
  h.clock.set_local({2026, 12, 15, 14, 50, 0});
  EXPECT_EQ(h.ask("what did I close?").title,
            "Nothing closed since I started at 14:00. Good day, or a quiet one.");
  {
    auto s = h.state->lock();
    push_trail(*s, "time up", "Cats - YouTube");
    push_trail(*s, "closed", "");
  }
  EXPECT_EQ(h.ask("what did I close?").title, "Closed 1 tab since I started at 14:00");
  {
    auto s = h.state->lock();
    // Forty entries push the closed pair out of the trail, which has limited room. The trail no
    // longer reaches back to the start, so the answer must say "lately" and not claim the whole
    // time since 14:00.
    for (int i = 0; i < 40; ++i) push_trail(*s, "water", "glass of water");
  }
  EXPECT_EQ(h.ask("what did I close?").title, "Nothing closed lately.");

  {
    auto s = h.state->lock();
    s->config.sites = {{"reddit.com", 10, true}};
    // 600 s used of 600 s allowed: the limit counts as reached when the two are equal.
    s->site_usage["reddit.com"] = {600, 600};
    s->config.mode = "nag";
  }
  EXPECT_EQ(h.ask("time on reddit?").lines,
            std::vector<std::string>{"Time is up on it; I tell you off when it comes up."});
  // The temporary handle lives to the end of this statement, so the lock is free again when the
  // next line asks.
  h.state->lock()->config.mode = "close";
  EXPECT_EQ(h.ask("time on reddit?").lines,
            std::vector<std::string>{"Time is up on it; I close it when it comes up."});
}

TEST(AskCommand, AnswersOnTheTaskRunner) {
  ChatHarness h;
  h.app.tasks = std::make_shared<TaskRunner>(2);
  auto call = [&](std::string args) {
    // Shared with the call, as the answer is written by a worker thread; wait() holds the test
    // until it is there.
    auto reply = std::make_shared<RecordingReply>();
    invoke_handler(h.app, CommandCall{"note", "ask", std::move(args), reply});
    reply->wait();
    return Answer{reply->ok(), reply->text()};
  };
  Answer a = call(R"({"text":"/timer 5"})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"({"title":"Focus session started, 5 min","lines":[],)"
                    R"("bubble":"Focus session started, 5 min","did":true})");
  // Bad arguments are refused before any routing, which is why the count at the end finds a single
  // "asked" for three calls.
  Answer missing = call("{}");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text,
            "invalid args `text` for command `ask`: command ask missing required key text");
  Answer wrong = call(R"({"text":5})");
  EXPECT_FALSE(wrong.ok);
  // The events are read after the join, when no worker can still be sending one, so the count is
  // final.
  h.app.tasks.reset();  // joins the workers
  auto events = h.host.take_events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const EmittedEvent& e) { return e.name == "asked"; }),
            1);
}

// Every order through the command itself, on a handle of its own that is over (as a worker's is
// once its task has answered) before the work an order leaves for later runs.
TEST(AskCommand, EveryOrderOutlivesTheWorkersHandle) {
  struct Case {
    std::string line;
    std::string title;
    int deferred;        // short-lived work started
    std::string window;  // the window it opens, if any
    bool quits;
  } cases[] = {
      {"/timer 5", "Focus session started, 5 min", 0, "", false},
      {"/stop", "Focus session stopped.", 0, "", false},
      {"/snooze 10", "Snoozing for 10 min. No tabs closed till then.", 0, "", false},
      {"/wake", "Awake. Back on patrol.", 0, "", false},
      {"/remind stretch at 5pm", "I will remind you at 17:00: stretch", 0, "", false},
      {"/help", "Ask with a ? or tell me with a /", 0, "", false},
      {"hide?", "Hiding. The tray menu brings me back.", 0, "", false},
      {"/settings", "Opening settings.", 1, "settings", false},
      {"settings?", "Opening settings.", 1, "settings", false},
      {"/quit", "Bye. Quitting now.", 1, "", true},
      {"/bye", "Bye. Quitting now.", 1, "", true},
      {"quit?", "Bye. Quitting now.", 1, "", true},
  };
  // Shared by all rows: "/stop" needs the session from "/timer 5", and "/wake" needs the snooze
  // before it.
  ChatHarness h;
  for (const Case& c : cases) {
    // Without this, a settings window left by an earlier row would satisfy the check for the next
    // one.
    h.host.close("settings");
    const std::size_t exits = h.host.exit_codes.size();
    auto reply = std::make_shared<RecordingReply>();
    // Runs the command on a worker's handle, ends that handle, then runs what was deferred and
    // returns how many pieces there were.
    const int ran = h.call_then_run_deferred([&](Services& worker) {
      ask_command(worker, CommandCall{"note", "ask", "", reply}, nlohmann::json{{"text", c.line}});
    });
    ASSERT_TRUE(reply->ok()) << c.line << ": " << reply->text();
    EXPECT_EQ(nlohmann::json::parse(reply->text()).at("title"), c.title) << c.line;
    EXPECT_EQ(ran, c.deferred) << c.line;
    // Has to follow the deferred work, since that is what posts the opening of a window. Quitting
    // is deferred as well but posts nothing.
    EXPECT_EQ(h.host.run_posted(), c.window.empty() ? 0 : 1) << c.line;
    if (!c.window.empty()) {
      EXPECT_NE(h.host.find(c.window), nullptr) << c.line;
    }
    // ASSERT, so that back() below is not reached with an empty list.
    ASSERT_EQ(h.host.exit_codes.size(), exits + (c.quits ? 1 : 0)) << c.line;
    if (c.quits) {
      EXPECT_EQ(h.host.exit_codes.back(), 0) << c.line;
    }
    // Nothing reached through the ended handle.
    EXPECT_EQ(h.ended.clock.sleeps(), 0) << c.line;
    EXPECT_TRUE(h.ended.host.posted.empty() && h.ended.host.exit_codes.empty() &&
                h.ended.host.events.empty())
        << c.line;
  }
}

TEST(RouteAsk, AThousandOddLinesEachGetAnAnswer) {
  ChatHarness h;
  // A fixed seed with plain remainders gives the same thousand lines on every run and platform, so
  // a failure can be repeated.
  std::mt19937 random(7);
  // Mixes order words with bytes that are not UTF-8 (a stray 0xFF, an encoded surrogate, a cut
  // sequence) and a number too large for 64 bits.
  const std::string pieces[] = {"/",
                                "?",
                                " ",
                                "remind",
                                "timer",
                                "at",
                                "5pm",
                                "memory",
                                "cpu",
                                "battery",
                                "disk",
                                "\xff",
                                "\xed\xa0\x80",
                                "\xe2\x80",
                                "\u00e9",
                                "\u2003",
                                "\n",
                                "\"",
                                "<b>",
                                "9999999999999999999999",
                                "snooze",
                                "quit",
                                "hide",
                                "wake",
                                "stop",
                                "notes",
                                "weather"};
  for (int i = 0; i < 1000; ++i) {
    std::string line;
    // Zero to nine pieces, so the empty line comes up too.
    int n = static_cast<int>(random() % 10);
    for (int k = 0; k < n; ++k) line += pieces[random() % std::size(pieces)];
    Reply r = h.ask(line);
    EXPECT_FALSE(r.title.empty()) << line;
    EXPECT_TRUE(is_valid_utf8(reply_json(r))) << line;
  }
  // Lines saved as notes along the way may hold broken bytes; the file must still parse after all
  // of them.
  auto file = config_from_json_text(h.config_file());
  EXPECT_TRUE(file) << file.error();
}

}  // namespace
}  // namespace purrwick::testing
