// `act`: the refusals, the closing roads and what each leaves behind.
#include <gtest/gtest.h>

#include <functional>

#include "patrol/act.h"
#include "services_harness.h"
#include "patrol_world.h"

namespace purrwick::testing {
namespace {

class Act : public ::testing::Test {
 protected:
  PatrolWorld world;
  FakeDesktop& desktop = world.main_desktop;  // act runs on the main thread's desktop
  Snapshot target{42, 4242, "chromium", "Feed", "feed.example"};

  void SetUp() override {
    auto s = world.state->lock();
    s->config.mode = "close";
    s->foreground = target;
    s->foreground_address_known = true;
    s->matched = "feed.example";
    s->last_match_at = s->now();
    desktop.foreground = 42;
    desktop.windows[42] = FakeWindow{"Feed", 4242, Rect{0, 0, 800, 600}};
  }
  // The watcher's bust for the target, then act on `t`.
  void sent() {
    auto s = world.state->lock();
    s->occasion = Occasion{target, true, "feed.example", "close", 3, s->now()};
  }
  ActResult run(Snapshot t) {
    sent();
    return act(world.app, *world.state, t);
  }
  ActResult run() { return run(target); }
  std::size_t trail_size() { return world.state->lock()->trail.size(); }
  bool cooling() {
    auto s = world.state->lock();
    return s->cooldown_until && *s->cooldown_until == s->now() + kActCooldown;
  }
};

TEST_F(Act, NagModeAndStaleOrForeignTargetsAreRefusedWithoutATrace) {
  for (const char* mode : {"nag", "Close", ""}) {
    world.state->lock()->config.mode = mode;
    EXPECT_EQ(run(), (ActResult{false, "nag mode"})) << mode;
  }
  world.state->lock()->config.mode = "close";

  Snapshot other = target;
  other.window = 43;
  EXPECT_EQ(run(other), (ActResult{false, "you moved on"}));
  world.state->lock()->matched.reset();
  EXPECT_EQ(run(), (ActResult{false, "you moved on"}));
  world.state->lock()->matched = "feed.example";
  world.state->lock()->foreground.reset();
  EXPECT_EQ(run(), (ActResult{false, "you moved on"}));

  EXPECT_EQ(trail_size(), 0u);
  EXPECT_FALSE(world.state->lock()->cooldown_until);
  EXPECT_EQ(desktop.ctrl_w_count, 0);
}

TEST_F(Act, FreshnessLimitFollowsThePollInterval) {
  struct Case {
    std::uint64_t poll_ms;
    int age_ms;
    bool fresh;
  } cases[] = {
      {100, 1000, true}, {100, 1001, false}, {250, 1000, true},  {250, 1001, false},
      {251, 1002, true}, {251, 1003, false}, {1000, 2500, true}, {5000, 10501, false},
  };
  for (const auto& c : cases) {
    PatrolWorld w;
    w.main_desktop.foreground = 42;
    w.main_desktop.windows[42] = FakeWindow{"Feed", 4242, std::nullopt};
    {
      auto s = w.state->lock();
      s->config.poll_ms = c.poll_ms;
      s->foreground = target;
      s->matched = "feed.example";
      s->last_match_at = s->now();
      s->occasion = Occasion{target, true, "feed.example", "close", 3, s->now()};
    }
    w.clock.advance(Millis(c.age_ms));
    ActResult r = act(w.app, *w.state, target);
    EXPECT_EQ(r.reason == "you moved on", !c.fresh) << c.poll_ms << " " << c.age_ms;
  }
}

TEST_F(Act, AWindowThatLeftTheFrontIsSkippedAndStillCoolsDown) {
  desktop.foreground = 7;
  EXPECT_EQ(run(), (ActResult{false, "window is no longer in front"}));
  EXPECT_TRUE(cooling());
  auto s = world.state->lock();
  EXPECT_FALSE(s->occasion);  // the page is met afresh after the pause
  ASSERT_EQ(s->trail.size(), 1u);
  EXPECT_EQ(s->trail[0].event, "skipped");
  EXPECT_EQ(s->trail[0].detail, "window is no longer in front");
}

TEST_F(Act, APlainWindowGetsACloseRequest) {
  target.proc = "gedit";
  EXPECT_EQ(run(), (ActResult{true, "closed the window"}));
  EXPECT_EQ(desktop.close_requests, (std::vector<WindowId>{42}));
  EXPECT_EQ(desktop.ctrl_w_count, 0);
  // Ignored or not, the request counts as closing.
  desktop.close_result = false;
  world.state->lock()->last_match_at = world.clock.now();
  EXPECT_EQ(run(), (ActResult{true, "closed the window"}));
  EXPECT_TRUE(cooling());
  EXPECT_EQ(world.state->lock()->trail.back().event, "closed");
  EXPECT_FALSE(world.state->lock()->occasion);
}

TEST_F(Act, APlainWindowThatCannotBeAskedIsNaggedNotClosed) {
  // Asking it would get its process killed: the refusal is shown, noted and cools down.
  target.proc = "gedit";
  desktop.refuses_close = {42};
  EXPECT_EQ(run(), (ActResult{false, "the window cannot be asked to close"}));
  EXPECT_TRUE(desktop.close_requests.empty());
  EXPECT_EQ(desktop.ctrl_w_count, 0);
  EXPECT_TRUE(cooling());
  auto s = world.state->lock();
  ASSERT_EQ(s->trail.size(), 1u);
  EXPECT_EQ(s->trail[0].event, "skipped");
  EXPECT_EQ(s->trail[0].detail, "the window cannot be asked to close");
  EXPECT_LE(s->trail[0].detail.size(), 40u);  // the overlay's chip shows at most 40
}

TEST_F(Act, BrowsersByNameInAnyCaseGetCtrlWWithoutAClientOnTheMainThread) {
  for (const char* proc : {"chromium", "Chrome", "FIREFOX"}) {
    target.proc = proc;
    world.state->lock()->last_match_at = world.clock.now();
    EXPECT_EQ(run(), (ActResult{true, "closed the tab (Ctrl+W)"})) << proc;
  }
  EXPECT_EQ(desktop.ctrl_w_count, 3);
  EXPECT_TRUE(desktop.close_requests.empty());
  desktop.ctrl_w_result = false;
  world.state->lock()->last_match_at = world.clock.now();
  EXPECT_EQ(run(), (ActResult{false, "the keystroke was blocked"}));
  EXPECT_EQ(world.state->lock()->trail.back().event, "skipped");
  EXPECT_TRUE(cooling());
}

TEST_F(Act, WithAClientTheTabsCloseButtonIsPressedThenClickedThenCtrlW) {
  world.app.new_accessibility = [this] {
    return std::make_unique<FakeAccessibilityView>(world.tree);
  };
  FakeNode& tab = world.tree.window(42).add(ControlType::TabItem, "Feed");
  tab.selected = true;
  FakeNode& x = tab.add(ControlType::Other).add(ControlType::Button, "Close");
  x.rect = Rect{100, 10, 121, 31};

  x.invokable = true;
  EXPECT_EQ(run(), (ActResult{true, "pressed the tab's X"}));
  EXPECT_TRUE(desktop.clicks.empty());

  x.invokable = false;
  world.state->lock()->last_match_at = world.clock.now();
  EXPECT_EQ(run(), (ActResult{true, "pressed the tab's X"}));
  EXPECT_EQ(desktop.clicks, (std::vector<PixelPoint>{{110, 20}}));

  desktop.click_result = false;
  world.state->lock()->last_match_at = world.clock.now();
  EXPECT_EQ(run(), (ActResult{true, "closed the tab (Ctrl+W)"}));
  EXPECT_EQ(desktop.ctrl_w_count, 1);
}

// The target must be the page the intervention was sent for, as the watcher last read the
// window in front and as its title reads now, with the spent site still matched there.
// Anything else is refused without a trace, and ends the occasion.
TEST_F(Act, OnlyThePageSentForIsClosed) {
  struct Case {
    const char* name;
    std::function<void(Shared&, FakeDesktop&)> change;
    bool acts;
  } cases[] = {
      {"the page sent for", [](Shared&, FakeDesktop&) {}, true},
      {"another title since", [](Shared& s, FakeDesktop&) { s.foreground->title = "Mail"; }, false},
      {"another address since", [](Shared& s, FakeDesktop&) { s.foreground->url = "mail.example"; },
       false},
      {"an address that could not be read",
       [](Shared& s, FakeDesktop&) {
         s.foreground->url = "";
         s.foreground_address_known = false;
       },
       true},
      {"an unread address and another title",
       [](Shared& s, FakeDesktop&) {
         s.foreground->url = "";
         s.foreground->title = "Mail";
         s.foreground_address_known = false;
       },
       false},
      {"another site matched", [](Shared& s, FakeDesktop&) { s.matched = "mail.example"; }, false},
      {"no intervention under way", [](Shared& s, FakeDesktop&) { s.occasion.reset(); }, false},
      {"sent for another page",
       [](Shared& s, FakeDesktop&) { s.occasion->target.url = "feed.example/other"; }, false},
      {"another tab since the last tick",
       [](Shared&, FakeDesktop& d) { d.windows[42].title = "Mail"; }, false},
  };
  for (const auto& c : cases) {
    Act::SetUp();
    sent();
    {
      auto s = world.state->lock();
      s->trail.clear();
      s->cooldown_until.reset();
      c.change(*s, desktop);
    }
    const int closes = desktop.ctrl_w_count;
    ActResult r = act(world.app, *world.state, target);
    auto s = world.state->lock();
    EXPECT_FALSE(s->occasion) << c.name;
    if (c.acts) {
      EXPECT_EQ(r, (ActResult{true, "closed the tab (Ctrl+W)"})) << c.name;
      EXPECT_EQ(desktop.ctrl_w_count, closes + 1) << c.name;
      continue;
    }
    EXPECT_EQ(r, (ActResult{false, "you moved on"})) << c.name;
    EXPECT_EQ(desktop.ctrl_w_count, closes) << c.name;
    EXPECT_TRUE(s->trail.empty()) << c.name;
    EXPECT_FALSE(s->cooldown_until) << c.name;
  }
}

TEST(ActResultJson, Form) {
  EXPECT_EQ(act_result_json({true, "closed the window"}),
            R"({"acted":true,"reason":"closed the window"})");
  EXPECT_EQ(act_result_json({false, "nag mode"}), R"({"acted":false,"reason":"nag mode"})");
}

}  // namespace
}  // namespace purrwick::testing

namespace purrwick::testing {
namespace {

TEST(ActCommand, ThroughTheBridge) {
  AppHarness h;
  {
    auto s = h.state->lock();
    s->foreground = Snapshot{-7, 1, "gedit", "News", ""};
    s->matched = "news";
    s->last_match_at = s->now();
    s->occasion = Occasion{*s->foreground, true, "news", "close", 3, s->now()};
  }
  h.desktop.foreground = -7;
  h.desktop.windows[-7] = FakeWindow{"News", 1, std::nullopt};
  Answer a = h.call(
      "act", R"({"target":{"hwnd":-7,"pid":1,"proc":"gedit","title":"News","url":"","x":[1]}})");
  EXPECT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"({"acted":true,"reason":"closed the window"})");
  EXPECT_EQ(h.desktop.close_requests, (std::vector<WindowId>{-7}));

  // A malformed target answers the reader's message and changes nothing.
  h.state->lock()->cooldown_until.reset();
  auto trail = h.state->lock()->trail.size();
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {R"({"target":[-7,1,"gedit","News"]})",
       "invalid length 4, expected struct Snapshot with 5 elements"},
      {R"({"target":{"hwnd":-7,"pid":1,"proc":"gedit","title":"News"}})", "url"},
      {R"({})", "target"},
  };
  for (const auto& c : cases) {
    Answer bad = h.call("act", c.args);
    EXPECT_FALSE(bad.ok) << c.args;
    EXPECT_NE(bad.text.find(c.says), std::string::npos) << bad.text;
    EXPECT_NE(bad.text.find("for command `act`"), std::string::npos) << bad.text;
  }
  EXPECT_EQ(h.state->lock()->trail.size(), trail);
  EXPECT_FALSE(h.state->lock()->cooldown_until);
  EXPECT_EQ(h.desktop.close_requests.size(), 1u);
}

}  // namespace
}  // namespace purrwick::testing
