// The timed nudges: focus session, reminders, water, bedtime and the end of a snooze.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/actions.h"
#include "config/config_file.h"
#include "patrol/nudges.h"
#include "patrol_world.h"
#include "text/unicode.h"

namespace purrwick::testing {
namespace {

// The table pins a check of each part on its own, not of a calendar date: 31 February parses,
// while month 13, day 0, hour 24 and a year before 1970 do not. Seconds may follow and are
// dropped, so 09:05:59 gives 09:05. White space around a number and a leading plus are taken, but
// a sign with no digits is not.
TEST(ReminderTime, Grammar) {
  struct Case {
    const char* text;
    std::optional<ReminderTime> time;
  } cases[] = {
      {"2025-03-07T09:05", ReminderTime{2025, 3, 7, 9, 5}},
      {"2025-03-07 09:05", ReminderTime{2025, 3, 7, 9, 5}},
      {" 2025-3-7T9:5 ", ReminderTime{2025, 3, 7, 9, 5}},
      {"2025-03-07T09:05:59", ReminderTime{2025, 3, 7, 9, 5}},
      {"+2025-+3-07T 09 :05", ReminderTime{2025, 3, 7, 9, 5}},
      {"2025-02-31T10:00", ReminderTime{2025, 2, 31, 10, 0}},
      {"1970-01-01T00:00", ReminderTime{1970, 1, 1, 0, 0}},
      {"1969-12-31T23:59", std::nullopt},
      {"2025-13-01T10:00", std::nullopt},
      {"2025-03-07T24:00", std::nullopt},
      {"2025-03-07", std::nullopt},
      {"2025-03-07T-1:00", std::nullopt},
      {"2025-03-00T10:00", std::nullopt},
      {"2025-03-07T10", std::nullopt},
      {"65536-03-07T10:00", std::nullopt},
      {"2025-03-07T1a:00", std::nullopt},
      {"2025-03-07T+:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_reminder_time(c.text), c.time) << c.text;
}

class Nudges : public ::testing::Test {
 protected:
  PatrolWorld world;
  // Takes the events out of the host, so a second call returns only what was sent in between;
  // world.events() leaves them in place and keeps counting. Each entry reads target, name,
  // payload, as in "pet bedtime true".
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& e : world.host.take_events()) out.push_back(e.target + " " + e.name + " " + e.payload);
    return out;
  }
  void steps() { nudge_steps(world.app, *world.state); }
  // Unlike names(), this empties nothing: the entries of earlier steps stay in the result, so an
  // expected list covers the test from its start.
  std::vector<std::string> trail() {
    std::vector<std::string> out;
    for (auto& e : world.state->lock()->trail) out.push_back(e.event + ": " + e.detail);
    return out;
  }
};

// Each pass builds its own world, so the events, chimes and trail of the run with the chime cannot
// count towards the run without it.
TEST_F(Nudges, AFocusSessionReportsEveryTickAndEndsOnceWithItsChime) {
  for (bool chime : {true, false}) {
    PatrolWorld w;
    w.state->lock()->config.session.chime = chime;
    {
      auto s = w.state->lock();
      // The first field is the instant the session ends, the second its full length. The scope
      // gives the lock back before the step is handed the same state.
      s->session = FocusSession{s->now() + std::chrono::minutes(25), std::chrono::minutes(25)};
    }
    focus_session_step(w.app, *w.state);
    w.clock.advance(std::chrono::minutes(24));
    focus_session_step(w.app, *w.state);
    auto sessions = w.events("session");
    ASSERT_EQ(sessions.size(), 2u);
    // The payload is in seconds: 25 minutes are 1500 in all, and after 24 of them 1500 - 1440 = 60
    // remain.
    EXPECT_EQ(sessions[1].payload, R"({"running":true,"remaining":60.0,"total":1500.0})");
    w.clock.advance(std::chrono::minutes(1));
    // The clock now stands exactly on the end, which already counts as over. This step sends
    // "session-done" in place of a third "session"; the next one finds nothing left to end.
    focus_session_step(w.app, *w.state);
    focus_session_step(w.app, *w.state);
    auto done = w.events("session-done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].target, "pet");
    EXPECT_EQ(done[0].payload, R"({"minutes":25})");
    EXPECT_EQ(w.events("session").size(), 2u);
    EXPECT_EQ(w.chimes(), chime ? 1 : 0);
    EXPECT_EQ(w.state->lock()->trail.back().detail, "time up");
  }
}

TEST_F(Nudges, RemindersFireOncePerTickInListOrderAndAreStoredDone) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("purrwick-remind-" + std::to_string(getpid()));
  world.state->lock()->config_dir = dir.string();
  // Order matters here: "stretch" and "tea" fall due in the same minute and must fire in list
  // order, and the last check finds "later" by its index, 5.
  world.state->lock()->config.reminders = {
      {"  stretch  ", " 2025-03-07T09:05 ", true, false},
      {"off", "2025-03-07T09:00", false, false},
      {"   ", "2025-03-07T09:00", true, false},
      {"broken", "2025-03-07", true, false},
      {"tea", "2025-03-07 09:05", true, false},
      {"later", "2025-03-07T09:06", true, false},
  };
  // "off" and the blank text were due at 09:00, so their silence a second before 09:05 shows that
  // a disabled or empty reminder is passed over, not merely early.
  world.clock.set_local({2025, 3, 7, 9, 4, 59});
  reminder_step(world.app, *world.state);
  EXPECT_TRUE(names().empty());

  world.clock.set_local({2025, 3, 7, 9, 5, 0});
  reminder_step(world.app, *world.state);
  EXPECT_EQ(names(), (std::vector<std::string>{
                         R"(pet reminder {"text":"stretch","at":"2025-03-07T09:05"})",
                         "* reminder-fired null"}));
  EXPECT_EQ(world.chimes(), 1);
  reminder_step(world.app, *world.state);
  // The clock has not moved: "tea" was due together with "stretch" but had to wait for the next
  // step. Its time goes out as it was written, with the space and not a T.
  EXPECT_EQ(names(), (std::vector<std::string>{
                         R"(pet reminder {"text":"tea","at":"2025-03-07 09:05"})",
                         "* reminder-fired null"}));
  reminder_step(world.app, *world.state);
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(world.chimes(), 2);
  EXPECT_EQ(trail(), (std::vector<std::string>{"remind: stretch", "remind: tea"}));

  // The whole live record was written, the fired ones marked done.
  auto stored = load_config(dir.string());
  // Texts are compared trimmed because the list holds "stretch" with blanks around it. ADD_FAILURE
  // stands in for an ASSERT, which cannot be used in a lambda that returns a value.
  auto done = [&](std::string_view text) {
    for (auto& r : stored.config.reminders) {
      if (trim_white_space(r.text) == text) return r.done;
    }
    ADD_FAILURE() << "no reminder " << text;
    return false;
  };
  EXPECT_TRUE(done("stretch"));
  EXPECT_TRUE(done("tea"));
  EXPECT_FALSE(done("broken"));
  EXPECT_FALSE(done("later"));
  fs::remove_all(dir);

  // A time long past fires on the first tick; a failed write still fires and marks done.
  world.state->lock()->config_dir = "/proc/no-such-folder";
  // "later", due in March 2025, is the one valid reminder still open. No folder can be made under
  // /proc, so the two events and the done mark below come about without a stored file.
  world.clock.set_local({2026, 1, 1, 0, 0, 0});
  reminder_step(world.app, *world.state);
  EXPECT_EQ(names().size(), 2u);
  EXPECT_TRUE(world.state->lock()->config.reminders[5].done);
}

// The interval is held between one minute and one day: 0 becomes 1 minute and 5000 becomes 1440.
TEST_F(Nudges, WaterArmsThenNudgesEachIntervalWithItsBounds) {
  struct Case {
    std::uint64_t every;
    std::chrono::minutes interval;
  } cases[] = {{0, std::chrono::minutes(1)}, {45, std::chrono::minutes(45)},
               {5000, std::chrono::minutes(1440)}};
  for (const auto& c : cases) {
    PatrolWorld w;
    w.state->lock()->config.water = {true, c.every};
    water_step(w.app, *w.state);  // arms, no nudge
    // One millisecond short of the interval must stay silent and the next millisecond must nudge,
    // so a due time that is reached exactly counts.
    w.clock.advance(c.interval - Millis(1));
    water_step(w.app, *w.state);
    EXPECT_TRUE(w.events("water").empty()) << c.every;
    w.clock.advance(Millis(1));
    water_step(w.app, *w.state);
    EXPECT_EQ(w.events("water").size(), 1u) << c.every;
    w.clock.advance(c.interval);
    water_step(w.app, *w.state);
    EXPECT_EQ(w.events("water").size(), 2u) << c.every;
  }
  world.state->lock()->config.water = {true, 10};
  water_step(world.app, *world.state);
  world.state->lock()->config.water.enabled = false;
  water_step(world.app, *world.state);
  // Switching water off has to clear the due time that the enabled step set, or an old one would
  // outlive the setting.
  EXPECT_FALSE(world.state->lock()->water_due);
}

// The start belongs to the window and the end does not: with 23:00 to 05:00, 04:59 is inside and
// 05:00 outside. A start later than the end wraps over midnight, and equal times make an empty
// window. Noon is outside 7:00 to 23:00 because the four-character 7:00 gives no window, while
// +9:00 is read as nine.
TEST_F(Nudges, BedtimeWindows) {
  struct Case {
    const char* from;
    const char* to;
    int hour, minute;
    bool inside;
  } cases[] = {
      {"23:00", "05:00", 22, 59, false}, {"23:00", "05:00", 23, 0, true},
      {"23:00", "05:00", 4, 59, true},   {"23:00", "05:00", 5, 0, false},
      {"22:00", "23:00", 22, 0, true},   {"22:00", "23:00", 22, 59, true},
      {"22:00", "23:00", 23, 0, false},  {"07:00", "07:00", 7, 0, false},
      {"7:00", "23:00", 12, 0, false},   {" 06:00 ", "+9:00", 8, 0, true},
  };
  for (const auto& c : cases) {
    PatrolWorld w;
    w.state->lock()->config.bedtime = {true, c.from, c.to};
    w.clock.set_local({2026, 1, 1, c.hour, c.minute, 0});
    bedtime_step(w.app, *w.state);
    EXPECT_EQ(w.state->lock()->bedtime_active, c.inside) << c.from << "-" << c.to << " " << c.hour;
    // Only a change is sent. A world that starts outside the window was never inside, so it gets
    // no "false".
    EXPECT_EQ(w.events("bedtime").size(), c.inside ? 1u : 0u);
  }

  // Entering sends true with a trail entry; switching off while inside sends false once.
  world.state->lock()->config.bedtime = {true, "23:00", "05:00"};
  world.clock.set_local({2026, 1, 1, 23, 30, 0});
  bedtime_step(world.app, *world.state);
  bedtime_step(world.app, *world.state);
  world.state->lock()->config.bedtime.enabled = false;
  bedtime_step(world.app, *world.state);
  bedtime_step(world.app, *world.state);
  EXPECT_EQ(names(), (std::vector<std::string>{"pet bedtime true", "pet bedtime false"}));
  // Leaving bedtime adds no trail entry, and the repeated steps added neither an entry nor an
  // event.
  EXPECT_EQ(trail(), (std::vector<std::string>{"bedtime: it is late"}));
}

TEST_F(Nudges, ASnoozeThatRunsOutIsEndedExactlyOnce) {
  start_snooze(world.app, *world.state, 1);
  // Drops whatever starting the snooze sent, so that the events looked at below come from the
  // expiry steps.
  world.host.take_events();
  snooze_expiry_step(world.app, *world.state);
  world.clock.advance(std::chrono::minutes(1));
  // The minute is up to the instant here, and that is enough to end the snooze. The repeat must
  // find it already gone.
  snooze_expiry_step(world.app, *world.state);
  snooze_expiry_step(world.app, *world.state);
  auto over = world.events("snooze-over");
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].target, "pet");
  auto t = trail();
  EXPECT_EQ(std::count(t.begin(), t.end(), "snooze: over"), 1);

  // Ended early by a command: the step sends nothing more.
  start_snooze(world.app, *world.state, 5);
  snooze_expiry_step(world.app, *world.state);
  end_snooze(world.app, *world.state, SnoozeEnd::kEndedEarly);
  // Clears the events of the early end as well. Six minutes then pass the five first asked for, so
  // an end time left behind would show as a "snooze-over".
  world.host.take_events();
  world.clock.advance(std::chrono::minutes(6));
  snooze_expiry_step(world.app, *world.state);
  EXPECT_TRUE(world.events("snooze-over").empty());
}

// The first tick fires the overdue reminder and only arms the water nudge; the tick a minute later
// sends the water. The reminder is done by then and does not return.
TEST_F(Nudges, TheStepsRunInOrderOnEveryTickEvenWithoutAWindow) {
  world.state->lock()->config.water = {true, 1};
  world.state->lock()->config.reminders = {{"go", "2020-01-01T00:00", true, false}};
  world.front(0);
  world.tick();
  world.clock.advance(std::chrono::minutes(1));
  world.tick();
  std::vector<std::string> got;
  // Cuts each entry at its second space, which leaves target and name and drops the payload.
  for (auto& n : names()) got.push_back(n.substr(0, n.find(' ', n.find(' ') + 1)));
  EXPECT_EQ(got, (std::vector<std::string>{"pet reminder", "* reminder-fired", "* water"}));
}

}  // namespace
}  // namespace purrwick::testing
