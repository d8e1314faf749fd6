// Site matching and time budgets, tick by tick through the watcher.
#include <gtest/gtest.h>

#include "patrol/sites.h"
#include "patrol_world.h"

namespace purrwick::testing {
namespace {

TEST(NormalizeSite, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  HTTPS://WWW.YouTube.com/Watch//  ", "youtube.com/watch"},
      {"https://http://example.com", "example.com"},
      {"http://https://example.com", "https://example.com"},
      {"www.www.example.com", "www.example.com"},
      {"www.", ""},
      {"http://", ""},
      {"\u00a0reddit.com/\u2003", "reddit.com"},
      {"ÉCOLE.fr", "école.fr"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_site(c.in), c.out) << c.in;
  // The minutes are part of the key, so a site given another budget is counted under another key.
  EXPECT_EQ(usage_key(Focus{"https://Reddit.com/", 20, true}), "reddit.com|20");
}

class Metering : public ::testing::Test {
 protected:
  PatrolWorld world;
  // Runs before each test of the fixture, so used time starts from nothing. Window 3 carries the
  // program's own image path, which sets it apart from the plain "Editor" window.
  void SetUp() override {
    world.sites({{"youtube.com", 20, true}});
    world.window(1, "Cats - YouTube - Chromium");
    world.window(2, "Editor");
    world.window(3, "Purrwick settings", "/opt/purrwick/purrwick");
  }
};

TEST_F(Metering, ConsecutiveTicksCountAndAnythingElseBreaksTheRun) {
  // Each step: what is in front for the tick, and the used seconds after it.
  struct Step {
    const char* what;
    WindowId front;
    std::uint64_t used;
  } steps[] = {
      {"first match adds nothing", 1, 0},
      {"second adds the whole second", 1, 1},
      {"no foreground keeps the run", 0, 1},
      {"the skipped interval is lost, this one counts", 1, 2},
      {"another window ends the run", 2, 2},
      {"a new run starts at zero", 1, 2},
      {"and goes on", 1, 3},
      {"our own window breaks it", 3, 3},
      {"back: nothing added", 1, 3},
      {"then counting again", 1, 4},
  };
  // The rows share one world and build on each other, so their order cannot change. With no
  // foreground the run survives but gains nothing: used stays at 1, then goes to 2 and not 3, as
  // the missed second is never made up.
  for (const auto& step : steps) {
    world.front(step.front);
    world.tick();
    EXPECT_EQ(world.used("youtube.com"), step.used) << step.what;
  }
}

TEST_F(Metering, SnoozeCooldownAndPatrolOffEndTheRun) {
  struct Gate {
    const char* what;
    std::function<void(Shared&)> close;
  } gates[] = {
      {"snooze", [](Shared& s) { s.snooze_until = s.now() + std::chrono::minutes(5); }},
      {"cooldown", [](Shared& s) { s.cooldown_until = s.now() + std::chrono::seconds(12); }},
      {"patrol off", [](Shared& s) { s.config.enabled = false; }},
  };
  world.front(1);
  world.tick();
  world.tick();
  std::uint64_t used = world.used("youtube.com");
  for (const auto& gate : gates) {
    // The lock lasts for this statement only and is free again before the tick.
    gate.close(*world.state->lock());
    world.tick();
    {
      // One lock covers both the checks and the reopening, so each gate is tried alone. It must
      // end with this block, ahead of the next tick.
      auto s = world.state->lock();
      EXPECT_FALSE(s->matched) << gate.what;
      EXPECT_FALSE(s->last_match_at) << gate.what;
      EXPECT_EQ(s->remaining, 0.0) << gate.what;
      s->snooze_until.reset();
      s->cooldown_until.reset();
      s->config.enabled = true;
    }
    world.tick();  // first tick of a new run adds nothing
    EXPECT_EQ(world.used("youtube.com"), used) << gate.what;
    world.tick();
    // Used is 1 before the first gate and grows by one per gate, to 4 after the third. EXPECT_EQ
    // evaluates its arguments once, so the increment is sound here.
    EXPECT_EQ(world.used("youtube.com"), ++used) << gate.what;
  }
}

TEST_F(Metering, RemainingCarriesFractionsAndSiteUsageWholeSeconds) {
  world.front(1);
  world.tick();
  world.tick(Millis(600));
  auto s = world.state->lock();
  // Twenty minutes are 1200 s, and the 0.6 s of the second tick leave 1199.4. The usage record
  // shows whole seconds, hence 0 used of 1200.
  EXPECT_DOUBLE_EQ(s->remaining, 1199.4);
  EXPECT_EQ(s->site_usage["youtube.com"], (SiteUsage{0, 1200}));
  EXPECT_EQ(s->matched, "youtube.com");
}

TEST_F(Metering, TitleFallbackAddressesAndListOrder) {
  struct Case {
    const char* what;
    std::vector<Focus> sites;
    std::string title;
    std::string image;
    std::string address;  // for a browser window
    std::optional<std::string> matched;
  } cases[] = {
      {"host label in any case", {{"news.example.org/world", 5, true}}, "NEWS today", "/usr/bin/gedit", "", "news.example.org/world"},
      {"two-letter label: address only", {{"x.com", 5, true}}, "x.com - feed", "/usr/bin/gedit", "", std::nullopt},
      {"an address present: no title test", {{"news.example.org/world", 5, true}}, "news", "/usr/bin/chromium", "news.example.org/sport", std::nullopt},
      {"address contains the site", {{"https://www.News.example.org/", 5, true}}, "", "/usr/bin/chromium", "news.example.org/sport", "https://www.News.example.org/"},
      {"first of two alike", {{"reddit.com", 5, true}, {"REDDIT.com/", 9, true}}, "reddit", "/usr/bin/gedit", "", "reddit.com"},
      {"disabled skipped", {{"reddit.com", 5, false}, {"reddit.com/r", 9, true}}, "reddit", "/usr/bin/gedit", "", "reddit.com/r"},
      {"http:// alone never matches", {{"http://", 5, true}}, "http://", "/usr/bin/chromium", "http://", std::nullopt},
  };
  for (const auto& c : cases) {
    PatrolWorld w;
    w.sites(c.sites);
    w.window(7, c.title, c.image);
    // An empty address means the window gets no address field at all, which leaves the title as
    // the only thing to match.
    if (!c.address.empty()) {
      w.tree.window(7).add(ControlType::Edit, "Address and search bar").value = c.address;
    }
    w.front(7);
    w.tick();
    EXPECT_EQ(w.state->lock()->matched, c.matched) << c.what;
  }
}

// Used time is kept per site and minutes, and a tick that prunes drops the keys no configured site
// has any more. Whether the 20-minute count outlives a spell at 30 minutes depends on what is in
// front during that spell.
TEST_F(Metering, ChangingTheBudgetKeepsUsedTimeOnlyWhileNoTickPrunes) {
  world.front(1);
  world.tick();
  world.tick();
  world.tick();  // 2 s used at 20 minutes
  auto set_minutes = [&](std::uint64_t m) { world.state->lock()->config.sites[0].minutes = m; };

  // With only our own window in front in between, no pruning runs.
  world.front(3);
  // The tick at 30 minutes sees only the program's own window and prunes nothing, so the 2 s are
  // still there. Back in front, one tick opens a new run and the next adds a second: 2 + 1 = 3.
  set_minutes(30);
  world.tick();
  set_minutes(20);
  world.tick();
  world.front(1);
  world.tick();
  world.tick();
  EXPECT_EQ(world.used("youtube.com"), 3u);

  // With another window in front in between, the 20-minute key is pruned.
  world.front(2);
  // This time the tick at 30 minutes sees the editor and the old key goes. The count restarts at
  // 0, and the second of the two ticks brings it to 1.
  set_minutes(30);
  world.tick();
  set_minutes(20);
  world.front(1);
  world.tick();
  world.tick();
  EXPECT_EQ(world.used("youtube.com"), 1u);
}

}  // namespace
}  // namespace purrwick::testing
