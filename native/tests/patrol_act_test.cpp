// `act`: the refusals, the closing roads and what each leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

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
    s->intervention = Intervention{target, true, "feed.example", "close", 3, s->now()};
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
      s->intervention = Intervention{target, true, "feed.example", "close", 3, s->now()};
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
  EXPECT_FALSE(s->intervention);  // the page is met afresh after the pause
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
  EXPECT_FALSE(world.state->lock()->intervention);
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
  FakeNode& box = tab.add(ControlType::Other);
  box.rect = Rect{0, 0, 130, 40};
  FakeNode& x = box.add(ControlType::Button, "Close");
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
// Anything else is refused without a trace, and ends the intervention.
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
      {"no intervention under way", [](Shared& s, FakeDesktop&) { s.intervention.reset(); }, false},
      {"sent for another page",
       [](Shared& s, FakeDesktop&) { s.intervention->target.url = "feed.example/other"; }, false},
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
    EXPECT_FALSE(s->intervention) << c.name;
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

// The command's road: the close runs on a thread of its own with its own desktop connection
// and accessibility client, where the tab's button can be pressed.
class ActLater : public Act {
 protected:
  FakeDesktop thread_desktop;  // what the close's own connection sees and drives
  FakeNode* tab = nullptr;
  FakeNode* x = nullptr;
  std::optional<ActResult> answered;
  int answers = 0;

  void SetUp() override {
    Act::SetUp();
    thread_desktop.foreground = 42;
    thread_desktop.windows[42] = FakeWindow{"Feed", 4242, Rect{0, 0, 800, 600}};
    world.app.new_desktop = [this] { return std::make_unique<FakeDesktopView>(thread_desktop); };
    world.app.new_accessibility = [this] {
      return std::make_unique<FakeAccessibilityView>(world.tree);
    };
    tab = &world.tree.window(42).add(ControlType::TabItem, "Feed");
    tab->selected = true;
    x = &tab->add(ControlType::Button, "Close");
    x->rect = Rect{100, 10, 121, 31};
    x->invokable = true;
  }
  void start(Services& handle) {
    sent();
    act_later(handle, world.state, target, [this](const ActResult& r) {
      answered = r;
      ++answers;
    });
  }
  FakeThreads& threads() { return *world.services.threads; }
};

TEST_F(ActLater, TheButtonIsPressedAfterTheCallerReturnedWithNothingOfItsThread) {
  int ran = world.services.call_then_run_deferred([&](Services& handle) {
    start(handle);
    EXPECT_FALSE(answered);  // nothing is closed on the caller's thread
  });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(answered, (ActResult{true, "pressed the tab's X"}));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(x->invokes, 1);
  // Neither the pointer nor a keystroke, and the caller's desktop was not used at all.
  EXPECT_TRUE(thread_desktop.clicks.empty());
  EXPECT_EQ(thread_desktop.ctrl_w_count, 0);
  EXPECT_EQ(desktop.foreground_reads, 0);
  EXPECT_TRUE(world.services.ended.host.events.empty());
  EXPECT_TRUE(cooling());
  EXPECT_EQ(world.state->lock()->trail.back().detail, "pressed the tab's X");
}

TEST_F(ActLater, ASecondCallWhileTheFirstClosesIsRefusedAndTheClaimIsGivenBack) {
  threads().hold = true;
  start(world.app);
  std::optional<ActResult> second;
  sent();
  act_later(world.app, world.state, target, [&](const ActResult& r) { second = r; });
  EXPECT_EQ(second, (ActResult{false, "you moved on"}));  // the next tab is not pressed too
  EXPECT_FALSE(answered);
  EXPECT_EQ(threads().run_held(), 1);
  EXPECT_EQ(answered, (ActResult{true, "pressed the tab's X"}));
  EXPECT_EQ(x->invokes, 1);

  // Once the first is over, a fresh match may be closed again; a failed close gives the claim
  // back as well.
  world.state->lock()->last_match_at = world.clock.now();
  thread_desktop.foreground = 7;
  start(world.app);
  EXPECT_EQ(threads().run_held(), 1);
  EXPECT_EQ(answered, (ActResult{false, "window is no longer in front"}));
  thread_desktop.foreground = 42;
  world.state->lock()->last_match_at = world.clock.now();
  start(world.app);
  EXPECT_EQ(threads().run_held(), 1);
  EXPECT_EQ(answered, (ActResult{true, "pressed the tab's X"}));
}

// The close's searches take a while after the checks; a press goes to the element found,
// wherever the user has gone since. A move during the search presses nothing and sends no key.
TEST_F(ActLater, AMoveWhileTheCloseSearchesPressesNothing) {
  struct Case {
    const char* name;
    std::function<void()> move;
  } cases[] = {
      {"another tab",
       [&] {
         thread_desktop.windows[42].title = "Other";
         tab->selected = false;
       }},
      {"another page in the tab", [&] { thread_desktop.windows[42].title = "Other"; }},
      {"another tab of the same title", [&] { tab->selected = false; }},
      {"another window", [&] { thread_desktop.foreground = 7; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    thread_desktop.foreground = 42;
    thread_desktop.windows[42].title = "Feed";
    tab->selected = true;
    {
      auto s = world.state->lock();
      s->last_match_at = s->now();
      s->cooldown_until.reset();
      s->trail.clear();
    }
    x->invokes = 0;
    x->on_rect_read = [&] {
      std::lock_guard l(thread_desktop.m);
      c.move();
    };
    answered.reset();
    int ran = world.services.call_then_run_deferred([&](Services& handle) { start(handle); });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(answered, (ActResult{false, "you moved on"}));
    EXPECT_EQ(x->invokes, 0);
    EXPECT_TRUE(thread_desktop.clicks.empty());
    EXPECT_EQ(thread_desktop.ctrl_w_count, 0);
    auto s = world.state->lock();
    EXPECT_FALSE(s->intervention);  // met afresh, with no pause
    EXPECT_FALSE(s->closing);
    EXPECT_FALSE(s->cooldown_until);
    EXPECT_TRUE(s->trail.empty());
  }
}

TEST_F(ActLater, ADesktopThatCannotBeOpenedGivesTheClaimBack) {
  world.app.new_desktop = []() -> std::unique_ptr<Desktop> {
    throw std::runtime_error("no display");
  };
  start(world.app);
  EXPECT_EQ(answered, (ActResult{false, "window is no longer in front"}));
  EXPECT_FALSE(world.state->lock()->closing);
  world.app.new_desktop = [this] { return std::make_unique<FakeDesktopView>(thread_desktop); };
  world.state->lock()->last_match_at = world.clock.now();
  start(world.app);
  EXPECT_EQ(answered, (ActResult{true, "pressed the tab's X"}));
}

TEST_F(ActLater, RefusalsAreAnsweredAtOnceAndStartNoThread) {
  world.state->lock()->config.mode = "nag";
  threads().hold = true;
  start(world.app);
  EXPECT_EQ(answered, (ActResult{false, "nag mode"}));
  EXPECT_EQ(threads().starts, 0);
  EXPECT_TRUE(threads().held.empty());
}

TEST_F(ActLater, WithoutAThreadTheCloseRunsOnTheCallersDesktop) {
  threads().refuse_from = 1;
  world.app.new_accessibility = [] { return std::unique_ptr<Accessibility>(); };  // main thread
  start(world.app);
  EXPECT_EQ(answered, (ActResult{true, "closed the tab (Ctrl+W)"}));
  EXPECT_EQ(desktop.ctrl_w_count, 1);
  EXPECT_EQ(thread_desktop.ctrl_w_count, 0);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(world.state->lock()->closing);
}

TEST_F(ActLater, OnARealThreadTheAnswerComesFromThere) {
  world.app.threads = std::make_shared<StdThreads>();
  // The answer owns its promise: the thread may still be finishing it when the test ends.
  auto result = std::make_shared<std::promise<std::pair<ActResult, std::thread::id>>>();
  auto done = result->get_future();
  sent();
  act_later(world.app, world.state, target, [result](const ActResult& r) {
    result->set_value({r, std::this_thread::get_id()});
  });
  auto [outcome, answered_on] = done.get();
  EXPECT_EQ(outcome, (ActResult{true, "pressed the tab's X"}));
  EXPECT_NE(answered_on, std::this_thread::get_id());
  EXPECT_EQ(x->invokes, 1);
  EXPECT_EQ(world.state->lock()->trail.back().event, "closed");
}

// A browser whose address can be read: the page is told by its address, and the title only
// names it where none can be read.
class ActByAddress : public ActLater {
 protected:
  FakeNode* field = nullptr;
  FakeNode* other_tab = nullptr;
  FakeNode* strip = nullptr;

  void SetUp() override {
    target = Snapshot{42, 4242, "chromium", "(3) Inbox", "feed.example"};
    ActLater::SetUp();
    thread_desktop.windows[42].title = "(3) Inbox";
    field = &world.tree.window(42).add(ControlType::Edit, "Address and search bar");
    field->value = "feed.example";
    other_tab = &world.tree.window(42).add(ControlType::TabItem, "Later");
    other_tab->selected = false;
    other_tab->add(ControlType::Button, "Close").rect = Rect{300, 10, 321, 31};
    {
      auto s = world.state->lock();
      s->foreground = target;
    }
  }
  void retitle(const std::string& title) {
    std::lock_guard l(thread_desktop.m);
    thread_desktop.windows[42].title = title;
  }
  // The close run on its thread, from a clean record.
  void close() {
    {
      auto s = world.state->lock();
      s->last_match_at = s->now();
      s->cooldown_until.reset();
      s->trail.clear();
    }
    answered.reset();
    EXPECT_EQ(world.services.call_then_run_deferred([&](Services& handle) { start(handle); }), 1);
  }
  // Every read and action of the close, on the desktop and through accessibility.
  void on_every_step(std::function<void()> step) {
    thread_desktop.on_call = step;
    world.tree.on_call = step;
  }
};

// A page with an unread count retitles itself all the time: at whichever step of the close it
// does so (and at every step at once), it is still the page sent for, and it is closed.
TEST_F(ActByAddress, APageThatRetitlesItselfAtAnyStepIsClosed) {
  int steps = 0;
  on_every_step([&] { ++steps; });
  close();
  ASSERT_EQ(answered, (ActResult{true, "pressed the tab's X"}));
  ASSERT_GT(steps, 3);
  const int all = steps;
  for (int at = 0; at <= all; ++at) {  // 0: a new title at every step
    SCOPED_TRACE(at);
    retitle("(3) Inbox");
    x->invokes = 0;
    int step = 0;
    on_every_step([&] {
      ++step;
      if (at == 0 || step == at) retitle("(" + std::to_string(step + 3) + ") Inbox");
    });
    close();
    on_every_step(nullptr);
    EXPECT_EQ(answered, (ActResult{true, "pressed the tab's X"}));
    EXPECT_EQ(x->invokes, 1);
  }
}

// Told by its address, another page in the same tab is not the page sent for, whatever its
// title; where no address can be read, the title still tells.
TEST_F(ActByAddress, AnotherAddressIsAnotherPageAndTheTitleTellsOnlyWithoutOne) {
  struct Case {
    const char* name;
    std::function<void()> change;
    ActResult says;
  } cases[] = {
      {"another address, the same title",
       [&] { field->value = "mail.example"; },
       {false, "you moved on"}},
      {"no address read, another title",
       [&] {
         field->value.reset();
         retitle("Mail");
       },
       {false, "you moved on"}},
      {"no address read, the same title",
       [&] { field->value.reset(); },
       {true, "pressed the tab's X"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    field->value = "feed.example";
    retitle("(3) Inbox");
    x->invokes = 0;
    c.change();
    close();
    EXPECT_EQ(answered, c.says);
    EXPECT_EQ(x->invokes, c.says.acted ? 1 : 0);
  }
}

// The tab pressed is the one whose page is in front, and only it: with several selected (a
// Ctrl+click multi-selection) or a tab search cut short by its time limit, neither the button
// nor Ctrl+W (which closes every selected tab) is used, and the refusal is said and noted.
TEST_F(ActByAddress, ATabThatCannotBeToldAloneIsNotClosed) {
  struct Case {
    const char* name;
    std::function<void()> change;
    ActResult says;
    bool recorded;
  } cases[] = {
      {"the other tab selected too",
       [&] { other_tab->selected = true; },
       {false, "several tabs are selected"},
       true},
      {"the other tab selected while the buttons are searched",
       [&] { x->on_rect_read = [&] { other_tab->selected = true; }; },
       {false, "you moved on"},
       false},
      {"the search out of time after the first tab",
       [&] { other_tab->visit_cost = Millis(700); },
       {false, "the tabs could not all be read"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    other_tab->selected = false;
    other_tab->visit_cost = Millis(0);
    x->on_rect_read = nullptr;
    x->invokes = 0;
    c.change();
    close();
    EXPECT_EQ(answered, c.says);
    EXPECT_EQ(x->invokes, 0);
    EXPECT_TRUE(thread_desktop.clicks.empty());
    EXPECT_EQ(thread_desktop.ctrl_w_count, 0);
    auto s = world.state->lock();
    EXPECT_EQ(s->cooldown_until.has_value(), c.recorded);
    ASSERT_EQ(s->trail.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(s->trail[0].event, "skipped");
      EXPECT_EQ(s->trail[0].detail, c.says.reason);
      EXPECT_LE(s->trail[0].detail.size(), 40u);  // the overlay's chip shows at most 40
    }
  }
}

// Every road checks what is in front immediately before it acts: a switch of window at the
// last moment (while the tab's buttons are searched, in the instant before the click or the
// keystroke lands) closes nothing in the other window, and nothing is said to be closed.
TEST_F(ActByAddress, ASwitchOfWindowBeforeARoadActsClosesNothing) {
  struct Case {
    const char* name;
    bool presses;        // the button's own press works
    bool clickable;      // else the button has no place to click, and Ctrl+W follows
    bool during_search;  // else in the instant before the input lands
    ActResult says;
  } cases[] = {
      {"the button, during the search", true, true, true, {false, "you moved on"}},
      {"the pointer, during the search", false, true, true, {false, "you moved on"}},
      {"the pointer, before the click",
       false,
       true,
       false,
       {false, "window is no longer in front"}},
      {"Ctrl+W, during the search", false, false, true, {false, "you moved on"}},
      {"Ctrl+W, before the keystroke",
       false,
       false,
       false,
       {false, "window is no longer in front"}},
  };
  tab->rect = Rect{0, 0, 130, 40};
  auto to_other = [&] {
    std::lock_guard l(thread_desktop.m);
    thread_desktop.foreground = 7;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    thread_desktop.foreground = 42;
    x->invokable = c.presses;
    x->invokes = 0;
    x->rect = c.clickable ? std::optional<Rect>(Rect{100, 10, 121, 31}) : std::nullopt;
    x->on_rect_read = c.during_search ? std::function<void()>(to_other) : nullptr;
    thread_desktop.before_input = c.during_search ? nullptr : std::function<void()>(to_other);
    close();
    EXPECT_EQ(answered, c.says);
    EXPECT_EQ(x->invokes, c.during_search ? 0 : 1);
    EXPECT_TRUE(thread_desktop.clicks.empty());
    EXPECT_EQ(thread_desktop.ctrl_w_count, 0);
    auto s = world.state->lock();
    for (const auto& line : s->trail) EXPECT_NE(line.event, "closed");
  }
}

// The pointer clicks only where what the point reaches now is the button found.
TEST_F(ActByAddress, ThePointerClicksOnlyTheButtonUnderThePoint) {
  x->invokable = false;
  tab->rect = Rect{0, 0, 130, 40};
  FakeNode& menu = world.tree.window(42).add(ControlType::Other);  // on top of the strip
  struct Case {
    const char* name;
    std::optional<Rect> menu;
    ActResult says;
    std::vector<PixelPoint> clicks;
  } cases[] = {
      {"nothing over it", std::nullopt, {true, "pressed the tab's X"}, {{110, 20}}},
      {"a menu over it", Rect{90, 0, 200, 40}, {true, "closed the tab (Ctrl+W)"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    menu.rect = c.menu;
    thread_desktop.clicks.clear();
    thread_desktop.ctrl_w_count = 0;
    close();
    EXPECT_EQ(answered, c.says);
    EXPECT_EQ(thread_desktop.clicks, c.clicks);
    EXPECT_EQ(thread_desktop.ctrl_w_count, c.clicks.empty() ? 1 : 0);
  }
}

// A frame that only accessibility sees: checked and closed through accessibility alone.
class ActOnFrame : public ActLater {
 protected:
  static constexpr WindowId kFrame = -70;
  FakeNode* frame_x = nullptr;

  void SetUp() override {
    target = Snapshot{kFrame, 700, "firefox", "Feed — Mozilla Firefox", "feed.example"};
    ActLater::SetUp();
    thread_desktop.foreground = 0;  // the display server names nothing
    thread_desktop.image_paths[700] = "/usr/lib/firefox/firefox";
    thread_desktop.image_paths[701] = "/usr/bin/gedit";
    world.tree.active = {{kFrame, 700, "Feed — Mozilla Firefox"}};
    FakeNode& t = world.tree.window(kFrame).add(ControlType::TabItem, "Feed");
    t.selected = true;
    frame_x = &t.add(ControlType::Button, "Close tab");
    frame_x->rect = Rect{10, 5, 26, 21};  // the window's own coordinates
    frame_x->invokable = true;
  }
};

TEST_F(ActOnFrame, TheTabsButtonIsPressedAfterTheSameChecks) {
  struct Case {
    const char* name;
    std::function<void()> before;
    ActResult says;
    int presses;
    bool recorded;  // a trail line and the pause
  } cases[] = {
      {"in front", [] {}, {true, "pressed the tab's X"}, 1, true},
      {"no longer active",
       [&] { world.tree.active.clear(); },
       {false, "window is no longer in front"},
       0,
       true},
      {"another program's frame too",
       [&] {
         world.tree.active.push_back({-71, 701, "Notes"});
       },
       {false, "window is no longer in front"},
       0,
       true},
      {"another page",
       [&] { world.tree.active[0].title = "Later — Mozilla Firefox"; },
       {false, "you moved on"},
       0,
       false},
      {"a button that does not press",
       [&] { frame_x->invokable = false; },
       {false, "the tab's X could not be pressed"},
       1,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.tree.active = {{kFrame, 700, "Feed — Mozilla Firefox"}};
    frame_x->invokable = true;
    frame_x->invokes = 0;
    {
      auto s = world.state->lock();
      s->last_match_at = s->now();
      s->cooldown_until.reset();
      s->trail.clear();
    }
    c.before();
    answered.reset();
    EXPECT_EQ(world.services.call_then_run_deferred([&](Services& handle) { start(handle); }), 1);
    EXPECT_EQ(answered, c.says);
    EXPECT_EQ(frame_x->invokes, c.presses);
    // Neither the pointer nor a keystroke reaches such a window.
    EXPECT_TRUE(thread_desktop.clicks.empty());
    EXPECT_EQ(thread_desktop.ctrl_w_count, 0);
    auto s = world.state->lock();
    EXPECT_FALSE(s->closing);
    EXPECT_EQ(s->cooldown_until.has_value(), c.recorded);
    ASSERT_EQ(s->trail.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(s->trail.back().detail, c.says.reason);
    }
  }
}

TEST_F(ActOnFrame, AFrameThatIsNoBrowserIsOnlyNagged) {
  target = Snapshot{kFrame, 701, "gedit", "Feed — Mozilla Firefox", ""};
  {
    auto s = world.state->lock();
    s->foreground = target;
  }
  world.tree.active = {{kFrame, 701, "Feed — Mozilla Firefox"}};
  EXPECT_EQ(world.services.call_then_run_deferred([&](Services& handle) { start(handle); }), 1);
  EXPECT_EQ(answered, (ActResult{false, kCannotAskToClose}));
  EXPECT_EQ(frame_x->invokes, 0);
  EXPECT_TRUE(thread_desktop.close_requests.empty());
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
  h.app.new_desktop = [&h] { return std::make_unique<FakeDesktopView>(h.desktop); };
  {
    auto s = h.state->lock();
    s->foreground = Snapshot{7, 1, "gedit", "News", ""};
    s->matched = "news";
    s->last_match_at = s->now();
    s->intervention = Intervention{*s->foreground, true, "news", "close", 3, s->now()};
  }
  h.desktop.foreground = 7;
  h.desktop.windows[7] = FakeWindow{"News", 1, std::nullopt};
  Answer a = h.call(
      "act", R"({"target":{"hwnd":7,"pid":1,"proc":"gedit","title":"News","url":"","x":[1]}})");
  EXPECT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"({"acted":true,"reason":"closed the window"})");
  EXPECT_EQ(h.desktop.close_requests, (std::vector<WindowId>{7}));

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
