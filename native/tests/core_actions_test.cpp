/*
 * Checks how focus sessions, snoozes, cat visibility and quitting change the shared state, and
 * what they report to the windows, the trail and the tray. Most tests call an action through the
 * harness, then compare the state, the events recorded by the fake host and the last trail entry.
 * The clock is fake and moves when a test advances it or the tested code sleeps on it, so
 * remaining times and pauses can be compared exactly. Taking the events empties the record, so
 * tests drain it before the step they measure. The quit tests also postpone thread work, to look
 * between decision and exit.
 */
#include "core/actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "config/config_file.h"

#include "services_harness.h"

namespace purrwick::testing {
namespace {

using namespace std::chrono_literals;

// The tray item is shared between the state and the test, so a test can drop the state's pointer
// and still count the changes made to the item.
struct ActionsTest : ::testing::Test {
  AppHarness h;
  std::shared_ptr<FakeTrayItem> tray = std::make_shared<FakeTrayItem>();
  ActionsTest() { h.state->lock()->snooze_item = tray; }
  // Returns a copy made under the lock, so a test can look at the entries after the lock is
  // released.
  std::vector<TrailEntry> trail() { return h.state->lock()->trail; }
};

TEST_F(ActionsTest, FocusSessionMinutesAreClampedEverywhere) {
  struct Case {
    std::optional<std::uint64_t> given;
    std::uint64_t configured;
    std::uint64_t used;
  };
  // The range is 1 to 600 minutes, and the configured value used when none is given is held to it
  // too: a configured 0 runs for 1 minute and 900 for 600.
  for (const Case& c : {Case{0, 25, 1}, Case{1, 25, 1}, Case{600, 25, 600}, Case{601, 25, 600},
                        Case{std::nullopt, 25, 25}, Case{std::nullopt, 0, 1},
                        Case{std::nullopt, 900, 600}}) {
    h.state->lock()->config.session.minutes = c.configured;
    h.host.take_events();
    EXPECT_EQ(start_focus_session(h.app, *h.state, c.given), c.used);
    EXPECT_EQ(trail().back().detail, fmt::format("started, {} min", c.used));
    auto events = h.host.take_events();
    ASSERT_EQ(events.size(), 1u);
    // Progress is in seconds, so 25 minutes give 1500.0. The clock has not moved since the start,
    // which is why the time remaining equals the total.
    double total = static_cast<double>(c.used * 60);
    EXPECT_EQ(events[0], (EmittedEvent{"pet", "session",
                                       session_state_json(SessionState{true, total, total})}));
  }
}

TEST_F(ActionsTest, RestartingASessionReplacesItWithoutAStopEntry) {
  start_focus_session(h.app, *h.state, 10);
  h.clock.advance(30s);
  start_focus_session(h.app, *h.state, 20);
  auto t = trail();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].detail, "started, 20 min");
  auto s = h.state->lock();
  // The 30 seconds spent in the first session do not carry over: the new one has its full 1200
  // seconds, not 1170.
  EXPECT_EQ(session_progress(*s), (SessionState{true, 1200.0, 1200.0}));
}

TEST_F(ActionsTest, SessionProgressCountsDownToZeroAndStaysThere) {
  start_focus_session(h.app, *h.state, 1);
  h.clock.advance(20'250ms);
  // Fractions of a second are kept: 60 - 20.25 leaves 39.75.
  EXPECT_EQ(session_progress(*h.state->lock()), (SessionState{true, 39.75, 60.0}));
  h.clock.advance(50s);
  // By now 70.25 seconds have passed, which would be -10.25 without the floor at zero. The session
  // still counts as running, since running out does not stop it by itself.
  EXPECT_EQ(session_progress(*h.state->lock()), (SessionState{true, 0.0, 60.0}));
}

TEST_F(ActionsTest, StoppingASession) {
  // With no session to stop, the call returns false and leaves neither a trail entry nor an event.
  EXPECT_FALSE(stop_focus_session(h.app, *h.state));
  EXPECT_TRUE(trail().empty());
  EXPECT_TRUE(h.host.take_events().empty());

  start_focus_session(h.app, *h.state, 5);
  h.host.take_events();
  EXPECT_TRUE(stop_focus_session(h.app, *h.state));
  EXPECT_EQ(trail().back().detail, "stopped");
  EXPECT_FALSE(h.state->lock()->session);
  EXPECT_EQ(h.host.take_events(),
            (std::vector<EmittedEvent>{
                {"pet", "session", R"({"running":false,"remaining":0.0,"total":0.0})"}}));
}

TEST_F(ActionsTest, SnoozeMinutesAreClampedAndAnnounced) {
  struct Case {
    std::optional<std::uint64_t> given;
    std::uint64_t used;
  };
  // The range is 1 minute to 1440, a whole day. Each start replaces the snooze before it, so the
  // last case shortens one of 1440 minutes to 5.
  for (const Case& c : {Case{0, 1}, Case{1440, 1440}, Case{1441, 1440}, Case{std::nullopt, 5}}) {
    h.host.take_events();
    EXPECT_EQ(start_snooze(h.app, *h.state, c.given), c.used);
    {
      auto s = h.state->lock();
      EXPECT_EQ(s->snooze_until, s->now() + std::chrono::minutes(c.used));
      EXPECT_TRUE(s->was_snoozing);
      EXPECT_EQ(s->trail.back(), (TrailEntry{"snooze", "", fmt::format("{} min", c.used), "+0:00"}));
    }
    EXPECT_EQ(h.host.take_events(),
              (std::vector<EmittedEvent>{
                  {"pet", "snoozed", fmt::format(R"({{"minutes":{}}})", c.used)}}));
  }
}

TEST_F(ActionsTest, SnoozeLabelRoundsTheMinutesLeftUp) {
  struct Case {
    std::chrono::milliseconds left;
    const char* text;
  };
  // Part seconds are dropped before the minutes are rounded up: 61 s gives 2 min and 59.999 s
  // gives 1, but 400 ms counts as 0 s and so shows 0 min. At zero or below the label is the idle
  // one, even though snooze_until is still set.
  for (const Case& c : {Case{300s, "Snoozed, 5 min left \u2014 wake up"},
                        Case{299s, "Snoozed, 5 min left \u2014 wake up"},
                        Case{61s, "Snoozed, 2 min left \u2014 wake up"},
                        Case{60s, "Snoozed, 1 min left \u2014 wake up"},
                        Case{59'999ms, "Snoozed, 1 min left \u2014 wake up"},
                        Case{400ms, "Snoozed, 0 min left \u2014 wake up"},
                        Case{0ms, "Snooze for 5 min"}, Case{-3s, "Snooze for 5 min"}}) {
    auto s = h.state->lock();
    s->snooze_until = s->now() + c.left;
    EXPECT_EQ(snooze_item_text(*s), c.text) << c.left.count();
  }
  // With no snooze set, the label offers the configured length.
  auto s = h.state->lock();
  s->snooze_until.reset();
  s->config.snooze_minutes = 7;
  EXPECT_EQ(snooze_item_text(*s), "Snooze for 7 min");
}

TEST_F(ActionsTest, TheTrayItemIsTouchedOnlyWhenItsTextChanges) {
  start_snooze(h.app, *h.state, 5);
  EXPECT_EQ(tray->text, "Snoozed, 5 min left \u2014 wake up");
  EXPECT_EQ(tray->changes, 1);
  h.clock.advance(30s);
  // 270 s are left, which still rounds up to 5 min, so the text is the same and the item is left
  // alone.
  refresh_snooze_item(*h.state);
  EXPECT_EQ(tray->changes, 1);
  h.clock.advance(211s);  // 59 s left
  refresh_snooze_item(*h.state);
  EXPECT_EQ(tray->text, "Snoozed, 1 min left \u2014 wake up");
  EXPECT_EQ(tray->changes, 2);

  // Without a tray the label is still kept.
  h.state->lock()->snooze_item.reset();
  end_snooze(h.app, *h.state, SnoozeEnd::kEndedEarly);
  EXPECT_EQ(h.state->lock()->snooze_label, "Snooze for 5 min");
  EXPECT_EQ(tray->changes, 2);
}

TEST_F(ActionsTest, EndingASnoozeThatDoesNotRunStillTellsEveryone) {
  // Ending early does not depend on a running snooze: it returns true, adds its trail entry and
  // sends the event regardless. Compare kOver in the next test, which can decline.
  EXPECT_TRUE(end_snooze(h.app, *h.state, SnoozeEnd::kEndedEarly));
  EXPECT_EQ(trail().back().detail, "ended early");
  EXPECT_EQ(h.events(), std::vector<std::string>{"pet:snooze-over"});
  EXPECT_EQ(tray->text, "Snooze for 5 min");
}

TEST_F(ActionsTest, TheWatcherEndsOnlyASnoozeThatHasRunOut) {
  start_snooze(h.app, *h.state, 1);
  h.clock.advance(60s);
  // The watcher saw it run out; before it ends it, the user snoozes again.
  start_snooze(h.app, *h.state, 3);
  h.host.take_events();
  // kOver looks at the snooze as it is now, not as the watcher saw it. The new one has 3 minutes
  // left, so the call returns false and changes nothing; otherwise the user's second snooze would
  // be lost.
  EXPECT_FALSE(end_snooze(h.app, *h.state, SnoozeEnd::kOver));
  {
    auto s = h.state->lock();
    EXPECT_EQ(s->snooze_until, s->now() + 3min);
    EXPECT_TRUE(s->was_snoozing);
    EXPECT_EQ(s->trail.back().detail, "3 min");
  }
  EXPECT_TRUE(h.host.take_events().empty());

  // A snooze already cancelled is not ended twice.
  end_snooze(h.app, *h.state, SnoozeEnd::kEndedEarly);
  h.host.take_events();
  EXPECT_FALSE(end_snooze(h.app, *h.state, SnoozeEnd::kOver));
  EXPECT_TRUE(h.host.take_events().empty());

  start_snooze(h.app, *h.state, 2);
  // Exactly at its end a snooze already counts as run out, with no extra tick needed.
  h.clock.advance(120s);
  h.host.take_events();
  EXPECT_TRUE(end_snooze(h.app, *h.state, SnoozeEnd::kOver));
  EXPECT_EQ(trail().back().detail, "over");
  EXPECT_FALSE(h.state->lock()->snooze_until);
  EXPECT_FALSE(h.state->lock()->was_snoozing);
  EXPECT_EQ(h.events(), std::vector<std::string>{"pet:snooze-over"});
}

TEST_F(ActionsTest, ShowingAndHidingTheCat) {
  set_cat_visible(h.app, false);
  EXPECT_TRUE(h.host.take_events().empty());  // no pet window: nothing at all

  auto& pet = h.open("pet");
  set_cat_visible(h.app, false);
  EXPECT_FALSE(pet.visible);
  set_cat_visible(h.app, false);
  set_cat_visible(h.app, true);
  EXPECT_TRUE(pet.visible);
  // The event goes out on each call, even when the window is already hidden, which is why "false"
  // appears twice.
  EXPECT_EQ(h.host.take_events(), (std::vector<EmittedEvent>{{"*", "pet-visible", "false"},
                                                             {"*", "pet-visible", "false"},
                                                             {"*", "pet-visible", "true"}}));
  // A window that refuses still has the event sent.
  pet.fail_calls = true;
  set_cat_visible(h.app, false);
  EXPECT_EQ(h.events(), std::vector<std::string>{"*:pet-visible"});
}

TEST_F(ActionsTest, EventHelpersAddressTheirWindows) {
  (void)emit_event(h.app, "water");
  (void)emit_to_pet(h.app, "note-closed");
  Config config;
  (void)emit_config_changed(h.app, config);
  // "*" is the target recorded for an event not meant for one window, and an event without a
  // payload carries JSON null.
  EXPECT_EQ(h.host.take_events(),
            (std::vector<EmittedEvent>{{"*", "water", "null"},
                                       {"pet", "note-closed", "null"},
                                       {"*", "config-changed", config_to_json(config)}}));
}

TEST_F(ActionsTest, QuittingGoesThroughTheLoop) {
  quit_later(h.app);  // detached work runs inline here; its 800 ms pass on the fake clock
  EXPECT_EQ(h.host.exit_codes, std::vector<int>{0});
  EXPECT_EQ(h.clock.sleeps(), 1);
}

TEST_F(ActionsTest, AnExitIsAnnouncedWhenItIsDecidedNotWhenItHappens) {
  std::vector<int> told_after_sleeps;
  // Noting the number of sleeps at each call shows on which side of the pause the announcement
  // came.
  h.app.exit_decided = [&] { told_after_sleeps.push_back(h.clock.sleeps()); };
  EXPECT_EQ(h.call_then_run_deferred([&](Services& a) {
              quit_later(a);
              // The pause has not begun: its thread runs only after this call.
              EXPECT_EQ(told_after_sleeps, std::vector<int>{0});
            }),
            1);
  EXPECT_EQ(h.host.exit_codes, std::vector<int>{0});
  exit_app(h.app);  // the tray's "Quit", quit_app
  // One quit can be announced more than once, so whatever is hooked in here must bear repeated
  // calls. The 0 is from quit_later before its pause; the others come after that sleep.
  EXPECT_EQ(told_after_sleeps, (std::vector<int>{0, 1, 1}));
}

TEST_F(ActionsTest, TheQuitOutlivesTheHandleItWasStartedWith) {
  // The chat's worker hands over its own handle, which is over when its reply has gone.
  const Instant start = h.clock.now();
  EXPECT_EQ(h.call_then_run_deferred([](Services& a) { quit_later(a); }), 1);
  EXPECT_EQ(h.host.exit_codes, std::vector<int>{0});
  EXPECT_EQ(h.clock.now() - start, Millis(800));
  // Work that still went through the finished handle would leave its exit code or its sleep in
  // h.ended.
  EXPECT_TRUE(h.ended.host.exit_codes.empty());
  EXPECT_EQ(h.ended.clock.sleeps(), 0);
}

// A quit with the settings window open asks its page for the save it holds back, and ends once
// the page answers (it calls quit_app) or, when it does not, after a while all the same.
TEST(Quit, AnOpenSettingsPageIsWaitedForAWhileOnly) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the page answers" : "the page is silent");
    AppHarness h;
    h.open("settings");
    const Instant start = h.clock.now();
    // The wait runs once the caller (the tray, a signal, the chat's worker) and its handle are
    // gone.
    EXPECT_EQ(h.call_then_run_deferred([&](Services& a) {
                exit_app(a);
                EXPECT_EQ(h.host.take_events(),
                          (std::vector<EmittedEvent>{{"settings", "quitting", "null"}}));
                EXPECT_TRUE(h.host.exit_codes.empty()) << "not before the page had its chance";
                if (answers) {
                  // A second exit_app while the page is being waited for ends the program at once,
                  // without asking the page again.
                  exit_app(a);  // its quit_app
                  EXPECT_EQ(h.host.exit_codes, std::vector<int>{0});
                }
              }),
              1);
    EXPECT_EQ(h.host.exit_codes, std::vector<int>{0}) << "once";
    // The wait runs its full length even when the page answered early. When it finishes it must
    // notice that the exit has happened, or a second code would be recorded.
    EXPECT_EQ(h.clock.now() - start, kPageSaveWait);
    EXPECT_TRUE(h.ended.host.exit_codes.empty());
    EXPECT_TRUE(h.host.take_events().empty()) << "the page is told once";
  }
  // Without a settings window there is nobody to wait for.
  AppHarness h;
  exit_app(h.app);
  EXPECT_EQ(h.host.exit_codes, std::vector<int>{0});
  EXPECT_TRUE(h.host.take_events().empty());
  EXPECT_EQ(h.clock.sleeps(), 0);
}

// What a failed write kept in memory is written before the loop ends; when it still cannot be,
// the quit says so on standard error and through the cat, and gives it a moment to be read.
TEST(Quit, WhatIsKeptIsWrittenOrTheLossIsTold) {
  for (const bool lifted : {true, false}) {
    SCOPED_TRACE(lifted ? "the fault has lifted" : "the fault lasts");
    AppHarness h;
    std::filesystem::create_directories(h.dir);
    // A path below a regular file cannot become a folder, so the write to blocker/config is bound
    // to fail.
    std::ofstream(h.dir + "/blocker") << "a file where a folder should be";
    std::string error;
    {
      auto s = h.state->lock();
      s->config_dir = h.dir + "/blocker/config";
      s->config.enabled = false;  // the tray's patrol switch
      error = store_config(*s).error();
      ASSERT_FALSE(error.empty());
      // Pointing the state back at a usable folder lifts the fault, while the changed switch is
      // still held only in memory.
      if (lifted) s->config_dir = h.dir;
    }
    // Thread work is held back until run_held, so the test can see that the loss was told before
    // the exit.
    h.threads->hold = true;
    ::testing::internal::CaptureStderr();
    exit_app(h.app);
    const std::string told = ::testing::internal::GetCapturedStderr();
    if (lifted) {
      EXPECT_EQ(h.host.exit_codes, std::vector<int>{0});
      EXPECT_EQ(told, "");
      auto file = config_from_json_text(h.config_file());
      ASSERT_TRUE(file.ok()) << file.error();
      EXPECT_FALSE(file->enabled) << "the switch is in the file";
      continue;
    }
    EXPECT_EQ(told, "purrwick: quitting without saving: config.json could not be written (" +
                        error + "); the changes kept since are lost\n");
    // The payload is JSON text, so the cat's words carry their own quotes.
    EXPECT_EQ(h.host.take_events(),
              (std::vector<EmittedEvent>{{"pet", "asked", "\"couldn't save, sorry!\""}}));
    EXPECT_TRUE(h.host.exit_codes.empty()) << "the cat has a moment to say it";
    const Instant start = h.clock.now();
    // Running the held work lets the pause of kFailureShown pass on the fake clock, and the exit
    // follows it.
    h.threads->run_held();
    EXPECT_EQ(h.host.exit_codes, std::vector<int>{0});
    EXPECT_EQ(h.clock.now() - start, kFailureShown);
  }
}

}  // namespace
}  // namespace purrwick::testing
