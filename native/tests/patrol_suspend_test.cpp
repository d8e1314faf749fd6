// A suspended machine, on the fake clock: the deadlines the user reads as minutes of the day
// (focus session, snooze, water, the pause after a close) count the sleep; the budget of a
// watched site left in front and the age of a cached browser address do not.
#include <gtest/gtest.h>

#include "core/actions.h"
#include "fakes/fake_accessibility.h"
#include "patrol/act.h"
#include "patrol/nudges.h"
#include "patrol/url_cache.h"
#include "patrol_world.h"

namespace purrwick::testing {
namespace {

using std::chrono::minutes;

TEST(Suspend, DeadlinesCountTheSleep) {
  struct Case {
    const char* what;
    std::function<void(PatrolWorld&)> start;
    std::function<bool(PatrolWorld&)> over;  // runs the step that notices the end
  } cases[] = {
      {"session",
       [](PatrolWorld& w) { start_focus_session(w.app, *w.state, 25); },
       [](PatrolWorld& w) {
         focus_session_step(w.app, *w.state);
         return !w.events("session-done").empty();
       }},
      {"snooze",
       [](PatrolWorld& w) { start_snooze(w.app, *w.state, 25); },
       [](PatrolWorld& w) {
         snooze_expiry_step(w.app, *w.state);
         return !w.events("snooze-over").empty();
       }},
      {"water",
       [](PatrolWorld& w) {
         w.state->lock()->config.water = {true, 25};
         water_step(w.app, *w.state);  // arms the interval
       },
       [](PatrolWorld& w) {
         water_step(w.app, *w.state);
         return !w.events("water").empty();
       }},
  };
  for (const auto& c : cases) {
    PatrolWorld w;
    c.start(w);
    w.clock.advance(minutes(10));
    EXPECT_FALSE(c.over(w)) << c.what;
    w.clock.suspend(minutes(10));
    w.clock.advance(minutes(4));
    EXPECT_FALSE(c.over(w)) << c.what << ": 24 minutes of the day";
    w.clock.advance(minutes(1));
    EXPECT_TRUE(c.over(w)) << c.what << ": 25 minutes of the day, 15 of them awake";
  }
}

TEST(Suspend, TheCooldownAfterACloseCountsTheSleepToo) {
  PatrolWorld w;
  w.sites({{"news.example", 0, true}});
  w.window(7, "news.example");
  w.front(7);
  w.main_desktop.foreground = 7;
  w.tick();
  auto target = w.state->lock()->foreground;
  ASSERT_TRUE(target);
  w.state->lock()->config.mode = "close";
  ASSERT_TRUE(act(w.app, *w.state, *target).acted);
  w.clock.suspend(kActCooldown);
  w.tick();
  EXPECT_TRUE(w.state->lock()->matched) << "the pause ran out during the sleep";
}

TEST(Suspend, AWatchedSiteLeftInFrontIsNotSpentByTheSleep) {
  PatrolWorld w;
  w.sites({{"youtube.com", 20, true}});
  w.window(1, "Cats - YouTube");
  w.front(1);
  w.tick();
  w.tick();  // one awake second metered
  w.clock.suspend(minutes(30));
  w.tick();  // and one more, whatever the sleep between
  EXPECT_EQ(w.used("youtube.com"), 2u);
  auto s = w.state->lock();
  EXPECT_DOUBLE_EQ(s->remaining, 20 * 60 - 2);
}

TEST(Suspend, ACachedAddressAgesOnlyWhileAwake) {
  FakeClock clock;
  FakeAccessibility ax{clock};
  FakeNode& field =
      ax.window(1).add(ControlType::Other).add(ControlType::Edit, "Address and search bar");
  field.value = "a.example/1";
  UrlCache cache;
  const Millis age(1500);
  EXPECT_EQ(cache.address(&ax, clock, 1, "Page", std::nullopt, age), "a.example/1");
  field.value = "a.example/2";
  clock.advance(Millis(1000));
  clock.suspend(minutes(30));
  EXPECT_EQ(cache.address(&ax, clock, 1, "Page", std::nullopt, age), "a.example/1");
  clock.advance(Millis(500));
  EXPECT_EQ(cache.address(&ax, clock, 1, "Page", std::nullopt, age), "a.example/2");
}

}  // namespace
}  // namespace purrwick::testing
