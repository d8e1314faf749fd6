// An intervention from the bust to the strike, on the fake desktop: the cat closes only the page
// it was sent for, and every way an intervention ends lets the spent page be met again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "patrol/act.h"
#include "patrol_world.h"

namespace purrwick::testing {
namespace {

enum Step {
  Spent,       // the spent tab in front, then a tick
  Budget,      // a tab of a watched site with budget left, then a tick
  BudgetNow,   // the same tab, switched to just before the strike (no tick)
  Unwatched,   // a tab of no watched site, then a tick within the address age limit
  Own,         // the program's own window comes to the front (no tick)
  Back,        // the browser comes back to the front (no tick)
  Tick,        // a tick a second later
  Late,        // three seconds pass without a tick
  Pause,       // the pause after act passes (no tick)
  Strike,      // the page calls act with the last bust's target
  ReadFails,   // the address field stops answering, then a tick past the age limit
  ReadBack,    // it answers again, then a tick past the age limit
  Snooze,      // a one-minute snooze starts, then a tick
  SnoozeOver,  // the snooze runs out, then a tick
  Nag,         // the mode becomes "nag" (no tick)
  Close,       // the mode becomes "close" (no tick)
  Idle,        // a minute and a half of ticks with the cat never striking
  Retitled,    // the spent tab's title changes, its address does not, then a tick
  Midnight,    // the local date moves on to the next day, then a tick
  Shut,        // a window of another program that cannot be asked to close, on the spent
               // site (by its title), then a tick
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
  std::size_t busts;
  std::vector<std::string> reasons;  // act's answers, in order
  int closes;                        // Ctrl+W sent
};

class Intervention {
 public:
  Intervention() {
    world.sites({{"youtube.com", 0, true}, {"mail.example", 20, true}});
    world.window(1, "Cats - YouTube", "/usr/lib/chromium/chromium");
    world.window(3, "Purrwick settings", "/opt/purrwick/purrwick");
    world.window(4, "Cats - YouTube - Viewer", "/usr/bin/viewer");
    world.main_desktop.refuses_close.insert(4);
    field = &world.tree.window(1).add(ControlType::Edit, "Address and search bar");
    show("Cats - YouTube", "youtube.com/watch?v=1");
  }

  void show(const std::string& title, const std::string& address) {
    world.retitle(1, title);
    field->value = address;
    world.front(1);
  }

  void run(Step step) {
    switch (step) {
      case Spent:
        show("Cats - YouTube", "youtube.com/watch?v=1");
        return world.tick();
      case Budget:
        show("Inbox - Mail", "mail.example/inbox");
        return world.tick();
      case BudgetNow:
        return show("Inbox - Mail", "mail.example/inbox");
      case Unwatched:
        show("Soup - Recipes", "recipes.example/soup");
        return world.tick(Millis(250));
      case Own:
        return world.front(3);
      case Back:
        return world.front(1);
      case Tick:
        return world.tick();
      case Late:
        return world.clock.advance(std::chrono::seconds(3));
      case Pause:
        return world.clock.advance(kActCooldown);
      case Strike: {
        auto busts = world.events("bust");
        ASSERT_FALSE(busts.empty());
        auto target = snapshot_from_value(nlohmann::json::parse(busts.back().payload)["target"]);
        ASSERT_TRUE(target.ok());
        reasons.push_back(act(world.app, *world.state, *target).reason);
        return;
      }
      case ReadFails:
        field->value.reset();
        return world.tick(Millis(2000));
      case ReadBack:
        field->value = "youtube.com/watch?v=1";
        return world.tick(Millis(2000));
      case Snooze:
        world.state->lock()->snooze_until = world.clock.now() + std::chrono::minutes(1);
        return world.tick();
      case SnoozeOver:
        return world.tick(std::chrono::minutes(1));
      case Nag:
        world.state->lock()->config.mode = "nag";
        return;
      case Close:
        world.state->lock()->config.mode = "close";
        return;
      case Idle:
        for (int i = 0; i < 90; ++i) world.tick();
        return;
      case Retitled:
        show("(1) Cats - YouTube", "youtube.com/watch?v=1");
        return world.tick();
      case Shut:
        world.front(4);
        return world.tick();
      case Midnight: {
        LocalTime next = world.clock.local_now();
        next.day += 1;
        world.clock.set_local(next);
        return world.tick();
      }
    }
  }

  PatrolWorld world;
  FakeNode* field = nullptr;
  std::vector<std::string> reasons;
};

// Plays the sequence and checks what it says of it.
std::unique_ptr<Intervention> played(const Sequence& c) {
  auto run = std::make_unique<Intervention>();
  for (Step s : c.steps) run->run(s);
  EXPECT_EQ(run->world.events("bust").size(), c.busts) << c.name;
  EXPECT_EQ(run->reasons, c.reasons) << c.name;
  EXPECT_EQ(run->world.main_desktop.ctrl_w_count, c.closes) << c.name;
  return run;
}

TEST(InterventionSequence, TheCatClosesOnlyThePageItWasSentFor) {
  const Sequence cases[] = {
      {"switched to a watched tab with budget", {Spent, Budget, Strike}, 1, {"you moved on"}, 0},
      {"switched to it just before the strike", {Spent, BudgetNow, Strike}, 1, {"you moved on"}, 0},
      {"switched to an unwatched tab within the address age",
       {Spent, Unwatched, Strike},
       1,
       {"you moved on"},
       0},
      // The tab switched to survives; the spent one is closed when the user comes back.
      {"moved on, then back to the spent tab",
       {Spent, Budget, Strike, Spent, Strike},
       2,
       {"you moved on", "closed the tab (Ctrl+W)"},
       1},
      {"the same page all along", {Spent, Tick, Strike}, 1, {"closed the tab (Ctrl+W)"}, 1},
  };
  for (const auto& c : cases) {
    auto run = played(c);
    // "time up" is written for the spent page only, never for a tab switched to.
    auto s = run->world.state->lock();
    for (const TrailEntry& e : s->trail) {
      if (e.event == "time up") {
        EXPECT_EQ(e.detail, "Cats - YouTube") << c.name;
      }
    }
  }
}

TEST(InterventionSequence, EveryEndOfAnInterventionLetsTheSpentPageBeMetAgain) {
  const Sequence cases[] = {
      // act skipped: our own window was in front at the strike. Met again after the pause.
      {"our own window at the strike",
       {Spent, Own, Strike, Back, Tick, Pause, Tick},
       2,
       {"window is no longer in front"},
       0},
      {"met again only after the pause",
       {Spent, Own, Strike, Back, Tick, Tick},
       1,
       {"window is no longer in front"},
       0},
      // A slow tick let the match go stale: refused, and met again at once.
      {"a stale match", {Spent, Late, Strike, Tick}, 2, {"you moved on"}, 0},
      {"a snooze that ends on the spent page", {Spent, Snooze, SnoozeOver}, 2, {}, 0},
      {"nag mode switched to close",
       {Nag, Spent, Tick, Close, Tick, Strike},
       2,
       {"closed the tab (Ctrl+W)"},
       1},
      {"nag mode stays: one nag", {Nag, Spent, Tick, Tick}, 1, {}, 0},
      // A failed address read is no change of page: no second nag, nor when it reads again.
      {"a failed read in nag mode", {Nag, Spent, ReadFails, Tick, ReadBack, Tick}, 1, {}, 0},
      {"nagged before the address could be read", {Nag, ReadFails, ReadBack, Tick}, 1, {}, 0},
      // A page that retitles itself (a loading tab, an unread count) is still the page.
      {"a new title on the same address in nag mode", {Nag, Spent, Retitled, Tick}, 1, {}, 0},
      // The page retitled itself during the countdown: it is still the page sent for.
      {"a new title on the same address at the strike",
       {Spent, Retitled, Strike},
       1,
       {"closed the tab (Ctrl+W)"},
       1},
      // The page never struck (the overlay lost the intervention): it ends with a
      // trail line and the cat is sent again.
      {"a cat that never struck", {Spent, Idle}, 2, {}, 0},
      // The spent page kept in front across midnight: the new day's budget (none) is spent.
      {"midnight in nag mode", {Nag, Spent, Tick, Midnight, Tick}, 2, {}, 0},
      {"midnight during the countdown",
       {Spent, Midnight, Tick, Strike},
       2,
       {"closed the tab (Ctrl+W)"},
       1},
  };
  for (const auto& c : cases) played(c);
}

// A window that cannot be closed is scolded once, then left to its nag for as long as it stays
// in front, the pause after act and the time a strike is awaited included.
TEST(InterventionSequence, AWindowThatCannotBeClosedIsScoldedOncePerIntervention) {
  const std::string cannot = kCannotAskToClose;
  const Sequence cases[] = {
      {"kept in front", {Shut, Tick, Strike, Tick, Pause, Shut, Idle}, 1, {cannot}, 0},
      {"left the front and back", {Shut, Strike, Pause, Shut, Unwatched, Shut}, 2, {cannot}, 0},
      {"scolded again after it came back",
       {Shut, Strike, Unwatched, Pause, Shut, Strike, Shut},
       2,
       {cannot, cannot},
       0},
  };
  for (const auto& c : cases) played(c);
}

TEST(InterventionSequence, TheModeOfTheSecondBustIsTheNewOne) {
  Intervention run;
  for (Step s : {Nag, Spent, Close, Tick}) run.run(s);
  auto busts = run.world.events("bust");
  ASSERT_EQ(busts.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(busts[0].payload)["mode"], "nag");
  EXPECT_EQ(nlohmann::json::parse(busts[1].payload)["mode"], "close");
}

TEST(InterventionSequence, AnInterventionThatNeverStruckSaysSoInTheTrail) {
  Intervention run;
  run.run(Spent);
  run.run(Idle);
  auto s = run.world.state->lock();
  auto skipped = std::find_if(s->trail.begin(), s->trail.end(),
                              [](const TrailEntry& e) { return e.event == "skipped"; });
  ASSERT_NE(skipped, s->trail.end());
  EXPECT_EQ(skipped->detail, "the cat never struck");
}

TEST(DailyBudget, UsedTimeStartsAfreshAtTheFirstTickOfANewLocalDay) {
  PatrolWorld world;
  world.sites({{"youtube.com", 1, true}});
  world.window(1, "Cats - YouTube");
  world.front(1);
  world.clock.set_local({2026, 12, 15, 23, 59, 10});
  world.tick();
  for (int i = 0; i < 40; ++i) world.tick();
  EXPECT_EQ(world.used("youtube.com"), 40u);
  world.clock.set_local({2026, 12, 15, 23, 59, 59});
  world.tick();
  EXPECT_EQ(world.used("youtube.com"), 41u);  // the same day still
  world.clock.set_local({2026, 12, 16, 0, 0, 0});
  world.tick();
  EXPECT_LE(world.used("youtube.com"), 1u);
  EXPECT_GT(world.state->lock()->remaining, 58.0);
  // A spent budget is whole again the next morning, after a night of suspend.
  for (int i = 0; i < 70; ++i) world.tick();
  EXPECT_EQ(world.state->lock()->remaining, 0.0);
  world.clock.suspend(std::chrono::hours(8));
  world.clock.set_local({2026, 12, 17, 8, 0, 0});
  world.tick();
  EXPECT_GT(world.state->lock()->remaining, 58.0);
}

// A page kept in front across midnight is met again when the new day's budget runs out, and
// not before, whatever the mode.
TEST(DailyBudget, APageKeptInFrontAcrossMidnightIsMetWhenTheNewBudgetIsSpent) {
  for (const char* mode : {"nag", "close"}) {
    PatrolWorld world;
    world.state->lock()->config.mode = mode;
    world.sites({{"youtube.com", 1, true}});
    world.window(1, "Cats - YouTube");
    world.front(1);
    world.clock.set_local({2026, 12, 15, 23, 58, 0});
    for (int i = 0; i < 65; ++i) world.tick();
    EXPECT_EQ(world.events("bust").size(), 1u) << mode;
    world.clock.set_local({2026, 12, 16, 0, 0, 0});
    for (int i = 0; i < 59; ++i) world.tick();
    EXPECT_EQ(world.events("bust").size(), 1u) << mode;  // the new day's minute is not spent
    for (int i = 0; i < 3; ++i) world.tick();
    EXPECT_EQ(world.events("bust").size(), 2u) << mode;
  }
}

}  // namespace
}  // namespace purrwick::testing
