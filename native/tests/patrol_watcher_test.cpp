// The watcher's tick on fakes: what it samples, what it stores, and what it tells the overlay.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "patrol/act.h"
#include "patrol_world.h"
#include "text/unicode.h"

namespace purrwick::testing {
namespace {

TEST(ProcessName, FromImagePath) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\Apps\\app.exe.exe", "app"},
      {"app.EXE", "app"},
      {"app.exe.EXE", "app.exe"},
      {"C:/x/Chrome.Exe", "Chrome.Exe"},
      {"/usr/lib/chromium/chromium", "chromium"},
      {"/opt/tool/", ""},
      {"", ""},
      {".exe", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(process_name_from_path(c.path), c.name) << c.path;
}

class WatcherTest : public ::testing::Test {
 protected:
  PatrolWorld world;
  void SetUp() override {
    world.sites({{"youtube.com", 20, true}});
    world.window(1, "Cats - YouTube");
    world.window(2, "Editor");
    world.window(3, "Purrwick settings", "/opt/purrwick/PurrWick");
  }
  std::vector<std::string> payloads(const std::string& name) {
    std::vector<std::string> out;
    for (auto& e : world.events(name)) {
      EXPECT_EQ(e.target, "pet") << name;
      out.push_back(e.payload);
    }
    return out;
  }
};

TEST_F(WatcherTest, StatusOnEveryMatchingTickAndNothingForOurOwnWindows) {
  world.front(2);
  world.tick();
  world.front(1);
  world.tick();
  world.tick(Millis(250));
  world.front(3);
  world.tick();
  world.front(0);
  world.tick();
  EXPECT_EQ(
      payloads("status"),
      (std::vector<std::string>{R"({"watching":false,"label":"","remaining":0.0})",
                                R"({"watching":true,"label":"youtube.com","remaining":1200.0})",
                                R"({"watching":true,"label":"youtube.com","remaining":1199.75})"}));
  auto s = world.state->lock();
  ASSERT_TRUE(s->foreground);
  EXPECT_EQ(s->foreground->window, 1);  // our own window is never stored
  EXPECT_EQ(s->foreground->proc, "gedit");
  EXPECT_EQ(s->foreground->url, "");
}

TEST_F(WatcherTest, OneBustPerWindowTitleAndAddress) {
  world.sites({{"youtube.com", 0, true}});
  auto busts = [&] { return world.events("bust").size(); };
  auto trail_time_ups = [&] {
    auto s = world.state->lock();
    return std::count_if(s->trail.begin(), s->trail.end(),
                         [](const TrailEntry& e) { return e.event == "time up"; });
  };
  world.front(1);
  world.tick();
  EXPECT_EQ(busts(), 1u);  // a 0-minute budget is spent on the first tick
  world.tick();
  world.tick();
  EXPECT_EQ(busts(), 1u);
  EXPECT_EQ(trail_time_ups(), 1);
  EXPECT_TRUE(world.events("status").empty());
  {
    auto s = world.state->lock();  // the match stays fresh for act
    EXPECT_EQ(s->matched, "youtube.com");
    EXPECT_EQ(s->remaining, 0.0);
  }

  world.retitle(1, "Dogs - YouTube");  // the next video
  world.tick();
  EXPECT_EQ(busts(), 2u);

  world.front(2);  // away for one tick and back
  world.tick();
  world.front(1);
  world.tick();
  EXPECT_EQ(busts(), 3u);
  EXPECT_EQ(trail_time_ups(), 3);

  world.front(0);  // a tick without a window is not a window change
  world.tick();
  world.front(1);
  world.tick();
  EXPECT_EQ(busts(), 3u);
}

// Which ticks meet a spent page again. The intervention that fired is over once its page has left
// the front for a tick, and once act has answered, whatever it answered; the program's own
// windows do not count as leaving it.
TEST_F(WatcherTest, ASpentPageIsMetAgainOnlyAfterItLeftTheFront) {
  enum Step { Page, OtherTab, Own, OtherWindow, NoWindow, Acted, Wait };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::size_t busts;
  } cases[] = {
      {"the same page stays", {Page, Page, Page, Page}, 1},
      {"the page leaves and returns in the same window", {Page, OtherTab, Page}, 2},
      {"our own window in between", {Page, Own, Page, Own, Own, Page}, 1},
      {"another window in between", {Page, OtherWindow, Page}, 2},
      {"no window in between", {Page, NoWindow, Page}, 1},
      {"our own window, then another tab", {Page, Own, OtherTab, Own, Page}, 2},
      // The tab was closed during the pause after act and reopened: met again once the pause
      // is over, and only once.
      {"closed and reopened while cooling down",
       {Page, Acted, OtherTab, Page, Wait, Page, Page},
       2},
      // act answered (closed and reopened within a tick, or not closed at all): the page in
      // front once the pause is over is met again, once.
      {"in front again after act", {Page, Acted, Page, Wait, Page, Page}, 2},
  };
  for (const auto& c : cases) {
    PatrolWorld world;
    world.sites({{"youtube.com", 0, true}});
    world.window(1, "Cats - YouTube");
    world.window(2, "Editor");
    world.window(3, "Purrwick — Note", "/opt/purrwick/purrwick");
    for (Step step : c.steps) {
      switch (step) {
        case Page:
          world.retitle(1, "Cats - YouTube");
          world.front(1);
          break;
        case OtherTab:
          world.retitle(1, "Mail");
          world.front(1);
          break;
        case Own:
          world.front(3);
          break;
        case OtherWindow:
          world.front(2);
          break;
        case NoWindow:
          world.front(0);
          break;
        case Acted: {  // what any answer of act leaves
          auto s = world.state->lock();
          s->cooldown_until = s->now() + std::chrono::seconds(12);
          s->intervention.reset();
          continue;  // no tick of its own
        }
        case Wait:
          world.clock.advance(std::chrono::seconds(12));
          continue;
      }
      world.tick();
    }
    EXPECT_EQ(world.events("bust").size(), c.busts) << c.name;
    auto s = world.state->lock();
    EXPECT_EQ(std::count_if(s->trail.begin(), s->trail.end(),
                            [](const TrailEntry& e) { return e.event == "time up"; }),
              static_cast<long>(c.busts))
        << c.name;
  }
}

// Our own window in front leaves a browser's address as it was read: coming back neither
// searches the browser again nor risks an empty address that would look like another page.
TEST_F(WatcherTest, OurOwnWindowLeavesTheBrowsersAddressAlone) {
  world.sites({{"youtube.com", 0, true}});
  world.window(4, "Something", "/usr/lib/chromium/chromium");
  world.tree.window(4).add(ControlType::Edit, "Address and search bar").value = "youtube.com/x";
  world.front(4);
  world.tick();
  const int searches = world.tree.element_requests;  // the address, and the bust's close point
  world.front(3);
  world.tick(Millis(250));
  world.front(4);
  world.tick(Millis(250));
  EXPECT_EQ(world.tree.element_requests, searches);
  EXPECT_EQ(world.state->lock()->foreground->url, "youtube.com/x");
  EXPECT_EQ(world.events("bust").size(), 1u);
}

TEST_F(WatcherTest, TheBustPayloadExactly) {
  world.desktop().area = WorkArea{10, 20, 1900, 1000};
  world.sites({{R"(say"hi\there.com)", 0, true}});
  world.window(5, R"(Watching say"hi\there now)", "/usr/bin/gedit", Rect{101, 0, 202, 300});
  FakeNode& tab = world.tree.window(5).add(ControlType::TabItem, "tab");
  tab.rect = Rect{0, 10, 200, 41};
  world.front(5);
  world.tick();
  auto sent = payloads("bust");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0],
            R"({"label":"say\"hi\\there.com","target":{"hwnd":5,"pid":1005,"proc":"gedit",)"
            R"("title":"Watching say\"hi\\there now","url":""},"mode":"close","countdown":3,)"
            R"("windowCenterX":141.5,"closePoint":{"x":174.0,"y":5.5}})");
  auto s = world.state->lock();
  ASSERT_FALSE(s->trail.empty());
  EXPECT_EQ(s->trail.back().event, "time up");
  EXPECT_EQ(s->trail.back().detail, R"(Watching say"hi\there now)");
}

TEST_F(WatcherTest, ABustWithoutRectangleOrTabHasNulls) {
  world.sites({{"youtube.com", 0, true}});
  world.window(9, "YouTube", "/usr/bin/gedit", Rect{50, 0, 50, 300});
  world.front(9);
  world.tick();
  auto sent = payloads("bust");
  ASSERT_EQ(sent.size(), 1u);
  auto j = nlohmann::json::parse(sent[0]);
  EXPECT_TRUE(j["windowCenterX"].is_null());
  EXPECT_TRUE(j["closePoint"].is_null());
  EXPECT_EQ(j["target"]["url"], "");
}

TEST_F(WatcherTest, ABrowsersAddressIsReadAndTheCacheObeysTheIntervals) {
  world.state->lock()->config.poll_ms = 100;
  world.state->lock()->config.url_poll_ms = 100;
  world.window(4, "Something", "/usr/lib/chromium/chromium");
  FakeNode& field = world.tree.window(4).add(ControlType::Edit, "Address and search bar");
  field.value = "www.youtube.com/watch?v=1";
  world.front(4);
  world.tick();
  EXPECT_EQ(world.watcher().poll(), Millis(250));
  EXPECT_EQ(world.state->lock()->foreground->url, "www.youtube.com/watch?v=1");
  EXPECT_EQ(world.state->lock()->matched, "youtube.com");
  field.value = "example.org";
  world.tick(Millis(250));
  EXPECT_EQ(world.state->lock()->foreground->url, "www.youtube.com/watch?v=1");  // 500 ms floor
  world.tick(Millis(250));
  EXPECT_EQ(world.state->lock()->foreground->url, "example.org");
  EXPECT_FALSE(world.state->lock()->matched);
  EXPECT_EQ(world.tree.element_requests, 1);
  // The window moved: its frame, told from its browser's others partly by its place, is
  // searched for again.
  world.window(4, "Something", "/usr/lib/chromium/chromium", Rect{40, 240, 840, 840});
  world.tick(Millis(250));
  EXPECT_EQ(world.tree.element_requests, 2);
  EXPECT_EQ(world.state->lock()->foreground->url, "example.org");

  // No address client: browsers match by title only.
  PatrolWorld blind;
  blind.with_address_client = false;
  blind.sites({{"youtube.com", 20, true}});
  blind.window(4, "YouTube", "/usr/lib/chromium/chromium");
  blind.tree.window(4).add(ControlType::Edit, "Address").value = "example.org";
  blind.front(4);
  blind.tick();
  EXPECT_EQ(blind.state->lock()->foreground->url, "");
  EXPECT_EQ(blind.state->lock()->matched, "youtube.com");
}

TEST_F(WatcherTest, OutsideTextIsRepairedAndAddressesCapped) {
  world.window(5, "bad \xff\xfe title", "/usr/bin/firefox");
  world.tree.window(5).add(ControlType::Edit, "Address").value =
      "http://x.example/" + std::string(100000, 'a') + "\xc3";
  world.front(5);
  world.tick();
  auto s = world.state->lock();
  EXPECT_TRUE(is_valid_utf8(s->foreground->title));
  EXPECT_EQ(s->foreground->title, "bad \uFFFD\uFFFD title");
  EXPECT_EQ(char_count(s->foreground->url), kAddressLimit);
  EXPECT_TRUE(s->foreground->url.starts_with("http://x.example/aaa"));
}

class FlakyDesktop : public FakeDesktop {
 public:
  WindowId foreground_window() override {
    if (throws-- > 0) throw std::runtime_error("gone");
    return FakeDesktop::foreground_window();
  }
  int throws = 1;
};

TEST(WatcherStep, AFailedTickIsAbandonedAndTheNextOneRuns) {
  PatrolWorld world;
  world.sites({{"youtube.com", 20, true}});
  auto desktop = std::make_unique<FlakyDesktop>();
  desktop->foreground = 1;
  desktop->windows[1] = FakeWindow{"YouTube", 7, Rect{0, 0, 10, 10}};
  Watcher watcher(world.app, world.state, std::move(desktop), nullptr, nullptr);
  Instant before = world.clock.now();
  EXPECT_NO_THROW(watcher.step());
  EXPECT_EQ(world.clock.now() - before, Millis(1000));
  EXPECT_FALSE(world.state->lock()->foreground);
  watcher.step();
  EXPECT_EQ(world.state->lock()->matched, "youtube.com");
}

}  // namespace
}  // namespace purrwick::testing

namespace purrwick::testing {
namespace {

// A display server that names no window in front leaves the page in front to accessibility (a
// Wayland compositor's own clients): the one active frame of another program.
constexpr WindowId kFrame = -70;
constexpr std::uint32_t kFox = 700, kNotes = 701, kOwn = 702;

void frame_world(PatrolWorld& world) {
  world.sites({{"feed.example", 0, true}});
  world.window(3, "Purrwick settings", "/opt/purrwick/purrwick");
  world.window(2, "Editor");
  for (FakeDesktop* d : {&world.desktop(), &world.main_desktop}) {
    d->image_paths[kFox] = "/usr/lib/firefox/firefox";
    d->image_paths[kNotes] = "/usr/bin/gedit";
    d->image_paths[kOwn] = "/opt/purrwick/purrwick";
  }
  FakeNode& field = world.tree.window(kFrame).add(ControlType::Edit, "Search or enter address");
  field.value = "feed.example/today";
}

TEST(WatcherFrames, WithoutAWindowInFrontTheActiveFrameIsThePage) {
  const ActiveFrame browser{kFrame, kFox, "Feed — Mozilla Firefox"};
  const ActiveFrame own{-72, kOwn, "Purrwick"};
  struct Case {
    const char* name;
    WindowId x_front;
    std::vector<ActiveFrame> active;
    bool frame_in_front;
  } cases[] = {
      {"no window, one active frame", 0, {browser}, true},
      {"one of our windows named, another program's frame active", 3, {browser}, false},
      {"our own frame active beside it", 0, {own, browser}, true},
      {"two programs' frames active", 0, {browser, {-71, kNotes, "Notes"}}, false},
      {"only our own frame", 0, {own}, false},
      {"a frame without a process", 0, {{kFrame, 0, "Feed"}}, false},
      {"a native window that is not accessible", 0, {}, false},
      {"a window that the display server names", 2, {browser}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatrolWorld world;
    frame_world(world);
    world.tree.active = c.active;
    world.front(c.x_front);
    world.tick();
    auto busts = world.events("bust");
    auto s = world.state->lock();
    if (!c.frame_in_front) {
      EXPECT_TRUE(busts.empty());
      EXPECT_TRUE(!s->foreground || s->foreground->window != kFrame);
      continue;
    }
    ASSERT_EQ(busts.size(), 1u);
    // No place on the screen: the cat scolds where it stands and climbs nowhere.
    EXPECT_EQ(busts[0].payload,
              R"({"label":"feed.example","target":{"hwnd":-70,"pid":700,"proc":"firefox",)"
              R"("title":"Feed — Mozilla Firefox","url":"feed.example/today"},"mode":"close",)"
              R"("countdown":3,"windowCenterX":null,"closePoint":null})");
    ASSERT_TRUE(s->foreground);
    EXPECT_EQ(s->foreground->window, kFrame);
  }
}

TEST(WatcherFrames, AFrameIsOnePagePerTitleAndItsAddressFollowsTheCacheRules) {
  PatrolWorld world;
  frame_world(world);
  world.tree.active = {{kFrame, kFox, "Feed — Mozilla Firefox"}};
  world.tick();
  world.tick();
  world.tick();
  EXPECT_EQ(world.events("bust").size(), 1u);
  const int searches = world.tree.element_requests;
  EXPECT_EQ(searches, 1);  // found once, then only re-read

  // The next page: a new title, a fresh address, a new bust.
  world.tree.active[0].title = "Later — Mozilla Firefox";
  world.tree.window(kFrame).children[0]->value = "feed.example/later";
  world.tick();
  auto busts = world.events("bust");
  ASSERT_EQ(busts.size(), 2u);
  auto j = nlohmann::json::parse(busts[1].payload);
  EXPECT_EQ(j["target"]["title"], "Later — Mozilla Firefox");
  EXPECT_EQ(j["target"]["url"], "feed.example/later");

  // Away to a window the display server names, and back: met again.
  world.front(2);
  world.tick();
  world.front(0);
  world.tick();
  EXPECT_EQ(world.events("bust").size(), 3u);
}

// A native frame of a program that is not a browser cannot be asked to close: it is scolded
// once, and met again only once it has left the front.
TEST(WatcherFrames, AFrameThatCannotBeClosedIsScoldedOncePerIntervention) {
  PatrolWorld world;
  frame_world(world);
  world.tree.active = {{kFrame, kNotes, "Feed notes"}};  // "feed" in its title
  world.app.new_accessibility = [&world]() -> std::unique_ptr<Accessibility> {
    return std::make_unique<FakeAccessibilityView>(world.tree);
  };
  world.tick();
  auto busts = world.events("bust");
  ASSERT_EQ(busts.size(), 1u);
  auto target = snapshot_from_value(nlohmann::json::parse(busts[0].payload)["target"]);
  ASSERT_TRUE(target.ok());
  EXPECT_EQ(act(world.app, *world.state, *target), (ActResult{false, kCannotAskToClose}));
  for (int i = 0; i < 120; ++i) world.tick();  // the pause, and long past a strike's time
  EXPECT_EQ(world.events("bust").size(), 1u);

  world.front(2);
  world.tick();
  world.front(0);
  world.tick();
  EXPECT_EQ(world.events("bust").size(), 2u);
}

}  // namespace
}  // namespace purrwick::testing
