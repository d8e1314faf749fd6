// The patrol end to end on a real desktop: the X11 and AT-SPI layers, the real watcher on its
// own thread, a recording event sink, and a real browser on a page served from 127.0.0.1. The
// watcher meters the watched tab, sends one bust whose close point lies inside the selected tab,
// and `act` presses exactly that tab's close button from a thread of its own while the window
// stays, also for a page that retitles itself all the while; a tab among several selected is not
// closed, nor is a tab reached by a keystroke after a switch of window. A plain window
// matched by its title gets a polite close request and is not killed.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "patrol/act.h"
#include "core/shared.h"
#include "fakes/fake_host.h"
#include "linux/desktop/atspi_accessibility.h"
#include "linux/browser_harness.h"
#include "linux/system/proc_machine.h"
#include "linux/system/system_clock.h"
#include "linux/desktop/x11_desktop.h"
#include "linux/x11_test_window.h"
#include "patrol/browser.h"
#include "patrol/front.h"
#include "patrol/url_cache.h"
#include "patrol/watcher.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace purrwick::testing {
namespace {

using namespace std::chrono_literals;

// The real program's wiring, with a host that records what the pages would hear.
struct RealPatrol {
  RealPatrol() {
    main_desktop = linux_platform::open_x11_desktop();
    app.host = &host;
    app.clock = &clock;
    app.desktop = main_desktop.get();
    // The browser test reads process names as the program does, through the machine
    // (firefox-esr is firefox).
    app.machine = std::make_shared<linux_platform::ProcMachine>();
    app.new_desktop = [] { return linux_platform::open_x11_desktop(); };
    app.new_accessibility = linux_platform::atspi_factory();  // none on this (main) thread
    Config config;
    config.sites = {};
    config.bedtime.enabled = false;
    state = SharedState::create(clock, config, "/proc/purrwick-no-config", {});
  }
  ~RealPatrol() { stop(); }

  // The watcher on a thread of its own, as setup starts it, but stoppable.
  void start() {
    running = true;
    thread = std::thread([this] {
      auto watcher = make_watcher(app, state);
      while (running) watcher->step();
    });
  }
  void stop() {
    running = false;
    if (thread.joinable()) thread.join();
  }

  std::vector<nlohmann::json> payloads(const std::string& name) {
    std::vector<nlohmann::json> out;
    std::lock_guard l(host.m);
    for (const auto& e : host.events) {
      if (e.name == name) out.push_back(nlohmann::json::parse(e.payload));
    }
    return out;
  }

  linux_platform::SystemClock clock;
  FakeHost host;
  std::unique_ptr<Desktop> main_desktop;
  Services app;
  SharedHandle state;
  std::atomic<bool> running{false};
  std::thread thread;
};

struct BrowserCase {
  BrowserKind kind;
  const char* name;
  const char* watched = "/watched";  // the watched page's path and query
};

class PatrolBrowser : public ::testing::TestWithParam<BrowserCase> {};

TEST_P(PatrolBrowser, MetersBustsOnceAndActClosesExactlyTheWatchedTab) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  PageServer server;
  BrowserProcess browser(GetParam().kind, {server.url(GetParam().watched), server.url("/other")});
  RealPatrol patrol;
  const std::string site = "127.0.0.1:" + std::to_string(server.port()) + "/watched";
  patrol.state->lock()->config.sites = {{site, 1, true}};
  patrol.start();

  // The foreground snapshot carries the browser's address, and the site is metered.
  std::optional<Snapshot> seen;
  ASSERT_TRUE(eventually(
      [&] {
        seen = patrol.state->lock()->foreground;
        return seen && seen->pid == static_cast<std::uint32_t>(browser.pid()) &&
               seen->url.find(site) != std::string::npos;
      },
      90s))
      << "foreground: " << (seen ? seen->title + " | " + seen->url : "none");
  EXPECT_TRUE(is_browser_process(seen->proc)) << seen->proc;
  ASSERT_TRUE(eventually(
      [&] {
        for (auto& s : patrol.payloads("status")) {
          if (s["watching"] == true && s["remaining"].get<double>() < 60.0) return true;
        }
        return false;
      },
      20s))
      << [&] {
           std::string out;
           for (auto& s : patrol.payloads("status")) out += s.dump() + " ";
           auto f = patrol.state->lock()->foreground;
           return out + (f ? f->title + " | " + f->url : "");
         }();

  // The budget runs out: one bust, aimed at the selected tab's close button.
  patrol.state->lock()->config.sites = {{site, 0, true}};
  ASSERT_TRUE(eventually([&] { return !patrol.payloads("bust").empty(); }, 20s));
  auto busted = patrol.state->lock()->last_match_at;
  ASSERT_TRUE(eventually([&] { return patrol.state->lock()->last_match_at != busted; }, 10s));
  auto busts = patrol.payloads("bust");
  ASSERT_EQ(busts.size(), 1u);
  nlohmann::json bust = busts[0];
  EXPECT_EQ(bust["label"], site);
  EXPECT_EQ(bust["mode"], "close");
  EXPECT_EQ(bust["target"]["hwnd"].get<std::int64_t>(), seen->window);
  EXPECT_TRUE(bust["windowCenterX"].is_number());
  // On a loaded machine the tab search can run out of its time; another window in front for a
  // tick makes the same tab a new intervention, with a new search.
  std::optional<TestWindow> elsewhere;
  for (int attempt = 0; attempt < 10 && !bust["closePoint"].is_object(); ++attempt) {
    if (!elsewhere) elsewhere.emplace("elsewhere");
    auto count = patrol.payloads("bust").size();
    ASSERT_TRUE(eventually([&] {
      elsewhere->activate();
      auto fg = patrol.state->lock()->foreground;
      return fg && fg->window == static_cast<WindowId>(elsewhere->window);
    }, 10s));
    ASSERT_TRUE(eventually([&] {
      activate_window(elsewhere->display, static_cast<::Window>(seen->window));
      return patrol.payloads("bust").size() > count;
    }, 20s));
    bust = patrol.payloads("bust").back();
  }
  ASSERT_TRUE(bust["closePoint"].is_object()) << bust.dump();
  {
    auto client = linux_platform::open_atspi_client();
    ASSERT_TRUE(client);
    linux_platform::SystemClock clock;
    std::optional<SelectedTab> tab;
    ASSERT_TRUE(eventually(
        [&] { return (tab = read_selected_tab(*client, clock, seen->window)).has_value(); }, 30s));
    const Rect* rect = &tab->rect;
    WorkArea area = patrol.main_desktop->work_area().value_or(WorkArea{});
    double x = bust["closePoint"]["x"].get<double>() + area.left;
    double y = bust["closePoint"]["y"].get<double>() + area.top;
    EXPECT_GE(x, rect->left);
    EXPECT_LT(x, rect->right);
    EXPECT_GE(y, rect->top);
    EXPECT_LT(y, rect->bottom);
  }

  // The overlay hands the target back: act closes that tab, while the watcher goes on as it
  // does in the program. Act only believes a match of the last two ticks or so, and the checks
  // above can take longer than that on a loaded machine: act as the watcher sees the tab anew.
  auto target = snapshot_from_value(bust["target"]);
  ASSERT_TRUE(target.ok()) << target.error();
  auto checked = patrol.state->lock()->last_match_at;
  ASSERT_TRUE(eventually([&] { return patrol.state->lock()->last_match_at != checked; }, 20s));
  // As the command runs it: the close on a thread of its own, where an accessibility client
  // presses the tab's button (no pointer, no keystroke).
  auto answer = std::make_shared<std::promise<ActResult>>();
  auto answered = answer->get_future();
  act_later(patrol.app, patrol.state, *target,
            [answer](const ActResult& r) { answer->set_value(r); });
  ASSERT_EQ(answered.wait_for(30s), std::future_status::ready);
  ActResult result = answered.get();
  EXPECT_EQ(result, (ActResult{true, "pressed the tab's X"}));
  ASSERT_TRUE(eventually([&] {
    return patrol.main_desktop->window_title(target->window).find("Watched /other") !=
           std::string::npos;
  }, 20s)) << patrol.main_desktop->window_title(target->window);
  EXPECT_TRUE(browser.running());
  EXPECT_EQ(patrol.main_desktop->window_pid(target->window),
            static_cast<std::uint32_t>(browser.pid()));
  EXPECT_EQ(patrol.state->lock()->trail.back().event, "closed");
}

INSTANTIATE_TEST_SUITE_P(
    Browsers, PatrolBrowser,
    ::testing::Values(BrowserCase{BrowserKind::Chromium, "chromium"},
                      BrowserCase{BrowserKind::Firefox, "firefox"},
                      // An unread count that goes up every 300 ms: the page is told by its
                      // address, and its ever new title does not keep it from being closed.
                      BrowserCase{BrowserKind::Firefox, "firefox_retitling", "/watched?retitle"}),
    [](const auto& info) { return std::string(info.param.name); });

// A desktop that brings another window to the front in the instant before it sends an input
// for its target, as a user switching windows at that moment would.
class SwitchingDesktop : public Desktop {
 public:
  SwitchingDesktop(std::unique_ptr<Desktop> inner, ::Window elsewhere)
      : inner_(std::move(inner)), elsewhere_(elsewhere) {}
  WindowId foreground_window() override { return inner_->foreground_window(); }
  std::string window_title(WindowId w) override { return inner_->window_title(w); }
  std::uint32_t window_pid(WindowId w) override { return inner_->window_pid(w); }
  std::string process_image_path(std::uint32_t pid) override {
    return inner_->process_image_path(pid);
  }
  std::optional<Rect> window_rect(WindowId w) override { return inner_->window_rect(w); }
  std::optional<WorkArea> work_area() override { return inner_->work_area(); }
  bool wait_for_work_area_change(std::chrono::milliseconds limit) override {
    return inner_->wait_for_work_area_change(limit);
  }
  std::optional<PixelPoint> cursor_position() override { return inner_->cursor_position(); }
  std::optional<std::uint64_t> input_idle_ms() override { return inner_->input_idle_ms(); }
  InputResult send_ctrl_w(WindowId w) override {
    switch_away();
    return inner_->send_ctrl_w(w);
  }
  InputResult click_at(PixelPoint p, WindowId w) override {
    switch_away();
    return inner_->click_at(p, w);
  }
  bool accepts_close_request(WindowId w) override { return inner_->accepts_close_request(w); }
  bool request_close(WindowId w) override { return inner_->request_close(w); }
  bool switched = false;

 private:
  void switch_away() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    switched = eventually(
        [&] {
          activate_window(d, elsewhere_);
          return inner_->foreground_window() == static_cast<WindowId>(elsewhere_);
        },
        10s);
    XCloseDisplay(d);
  }
  std::unique_ptr<Desktop> inner_;
  ::Window elsewhere_;
};

// The close of a tab driven straight from a bust's state: the browser on its watched page in
// front, its address read as the watcher reads it, and the intervention under way for it.
class PatrolTabs : public ::testing::TestWithParam<BrowserCase> {
 protected:
  void SetUp() override {
    if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
    browser.emplace(GetParam().kind,
                    std::vector<std::string>{server.url("/watched"), server.url("/other")});
    ASSERT_TRUE(eventually(
        [&] {
          window = patrol.main_desktop->foreground_window();
          return window != 0 &&
                 patrol.main_desktop->window_pid(window) ==
                     static_cast<std::uint32_t>(browser->pid()) &&
                 patrol.main_desktop->window_title(window).find("Watched /watched") !=
                     std::string::npos;
        },
        90s));
    client = linux_platform::open_atspi_client();
    ASSERT_TRUE(client);
  }

  // The window's tabs, once both pages have one with a place on the screen.
  std::vector<SelectedTab> tabs() {
    std::vector<SelectedTab> out;
    eventually(
        [&] {
          out.clear();
          auto root = client->element_for_window(window);
          if (!root.ok()) return false;
          auto found = find_descendants(*client, clock, *root, kTabSearch);
          if (!found.ok()) return false;
          for (const auto& tab : *found) {
            auto name = client->name(tab);
            auto rect = client->bounding_rect(tab);
            if (name && rect && rect->right > rect->left) out.push_back({tab, *name, *rect});
          }
          return out.size() == 2;
        },
        30s);
    return out;
  }

  // The intervention as the watcher would have it a moment after the bust.
  Snapshot sent_for() {
    Snapshot target;
    target.window = window;
    target.pid = patrol.main_desktop->window_pid(window);
    target.proc = process_of(patrol.main_desktop.get(), patrol.app.machine.get(), target.pid);
    target.title = read_window_title(*patrol.main_desktop, window);
    UrlCache addresses;
    std::optional<std::string> url;
    eventually(
        [&] {
          url = addresses.address(client.get(), clock, window, target.title,
                                  patrol.main_desktop->window_rect(window), Millis(0));
          return url && url->find(site()) != std::string::npos;
        },
        30s);
    target.url = url.value_or("");
    auto s = patrol.state->lock();
    s->foreground = target;
    s->foreground_address_known = true;
    s->matched = site();
    s->last_match_at = s->now();
    s->intervention = Intervention{target, true, site(), "close", 3, s->now()};
    return target;
  }

  ActResult act_now(const Snapshot& target) {
    auto answer = std::make_shared<std::promise<ActResult>>();
    auto answered = answer->get_future();
    act_later(patrol.app, patrol.state, target,
              [answer](const ActResult& r) { answer->set_value(r); });
    if (answered.wait_for(30s) != std::future_status::ready) return {false, "no answer"};
    return answered.get();
  }

  // Both pages are watched, so that whichever is in front is the one sent for.
  std::string site() const { return "127.0.0.1:" + std::to_string(server.port()) + "/"; }

  PageServer server;
  std::optional<BrowserProcess> browser;
  RealPatrol patrol;
  WindowId window = 0;
  std::unique_ptr<Accessibility> client;
  linux_platform::SystemClock clock;
};

// Clicks a point, with Ctrl held when asked, as the user's own click.
void click(PixelPoint p, bool with_control) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  KeyCode control = XKeysymToKeycode(d, XK_Control_L);
  if (with_control) XTestFakeKeyEvent(d, control, True, CurrentTime);
  XTestFakeMotionEvent(d, -1, p.x, p.y, CurrentTime);
  XTestFakeButtonEvent(d, Button1, True, CurrentTime);
  XTestFakeButtonEvent(d, Button1, False, CurrentTime);
  if (with_control) XTestFakeKeyEvent(d, control, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

PixelPoint middle(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// With the watched tab and another selected (a Ctrl+click), neither the watched tab's button
// nor Ctrl+W may be used: either closes both tabs, or the other alone.
TEST_P(PatrolTabs, ATabAmongSeveralSelectedIsNotClosed) {
  auto both = tabs();
  ASSERT_EQ(both.size(), 2u);
  const bool watched_first = both[0].name.find("/watched") != std::string::npos;
  const SelectedTab& watched = watched_first ? both[0] : both[1];
  const SelectedTab& other = watched_first ? both[1] : both[0];
  // The other tab added with Ctrl: both are selected, and one of them is in front (Firefox
  // keeps the watched one there, Chromium brings the other).
  click(middle(other.rect), true);
  ASSERT_TRUE(eventually(
      [&] {
        return client->is_selected(watched.element).value_or(false) &&
               client->is_selected(other.element).value_or(false);
      },
      10s))
      << "the browser does not show both tabs selected: "
      << patrol.main_desktop->window_title(window);
  const Snapshot target = sent_for();
  EXPECT_EQ(act_now(target), (ActResult{false, "several tabs are selected"}));
  // Both tabs are still there.
  EXPECT_FALSE(eventually([&] { return tabs().size() != 2; }, 3s));
  EXPECT_EQ(patrol.state->lock()->trail.back().event, "skipped");
}

// Where no tab's button can be pressed (here: no accessibility client at all), Ctrl+W is the
// road; a switch of window in the instant before it lands sends it nowhere and says so.
TEST_P(PatrolTabs, ASwitchOfWindowBeforeTheKeystrokeClosesNothing) {
  TestWindow elsewhere("elsewhere");
  ASSERT_TRUE(eventually(
      [&] {
        activate_window(elsewhere.display, static_cast<::Window>(window));
        return patrol.main_desktop->foreground_window() == window;
      },
      10s));
  const Snapshot target = sent_for();
  SwitchingDesktop* switching = nullptr;
  const ::Window away = elsewhere.window;
  patrol.app.new_desktop = [&switching, away] {
    auto d = std::make_unique<SwitchingDesktop>(linux_platform::open_x11_desktop(), away);
    switching = d.get();
    return std::unique_ptr<Desktop>(std::move(d));
  };
  patrol.app.new_accessibility = [] { return std::unique_ptr<Accessibility>(); };
  EXPECT_EQ(act_now(target), (ActResult{false, "window is no longer in front"}));
  ASSERT_TRUE(switching && switching->switched);
  KeyCode key_w = XKeysymToKeycode(elsewhere.display, XK_w);
  EXPECT_FALSE(elsewhere.wait_event(
      [&](const XEvent& e) { return e.type == KeyPress && e.xkey.keycode == key_w; }, 1s));
  EXPECT_EQ(tabs().size(), 2u);
  EXPECT_EQ(patrol.state->lock()->trail.back().event, "skipped");
}

INSTANTIATE_TEST_SUITE_P(Browsers, PatrolTabs,
                         ::testing::Values(BrowserCase{BrowserKind::Chromium, "chromium"},
                                           BrowserCase{BrowserKind::Firefox, "firefox"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PatrolPlainWindow, AWindowMatchedByItsTitleIsAskedToCloseAndNotKilled) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  TestWindow plain("Reading news.example for far too long");
  RealPatrol patrol;
  patrol.state->lock()->config.sites = {{"news.example", 0, true}};
  ASSERT_TRUE(eventually([&] {
    plain.activate();
    return patrol.main_desktop->foreground_window() == static_cast<WindowId>(plain.window);
  }));
  patrol.start();
  ASSERT_TRUE(eventually([&] { return !patrol.payloads("bust").empty(); }, 20s));
  patrol.stop();
  auto bust = patrol.payloads("bust")[0];
  EXPECT_EQ(bust["target"]["url"], "");
  EXPECT_TRUE(bust["closePoint"].is_null());
  auto target = snapshot_from_value(bust["target"]);
  ASSERT_TRUE(target.ok());
  EXPECT_EQ(act(patrol.app, *patrol.state, *target), (ActResult{true, "closed the window"}));
  Atom protocols = XInternAtom(plain.display, "WM_PROTOCOLS", False);
  EXPECT_TRUE(plain.wait_event([&](const XEvent& e) {
    return e.type == ClientMessage && e.xclient.message_type == protocols;
  }));
  EXPECT_TRUE(plain.mapped());
}

TEST(PatrolPlainWindow, AWindowThatCannotBeAskedToCloseOutlivesTheIntervention) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  // Its own process: a window manager asked to close it would kill the client, and with its
  // connection gone the process ends.
  ChildWindow child({"Reading news.example, no close protocol", false, std::nullopt});
  ASSERT_NE(child.window, static_cast<::Window>(None));
  RealPatrol patrol;
  patrol.state->lock()->config.sites = {{"news.example", 0, true}};
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(eventually([&] {
    activate_window(d, child.window);
    XSync(d, False);
    return patrol.main_desktop->foreground_window() == static_cast<WindowId>(child.window);
  }));
  XCloseDisplay(d);
  patrol.start();
  ASSERT_TRUE(eventually([&] { return !patrol.payloads("bust").empty(); }, 20s));
  patrol.stop();
  auto target = snapshot_from_value(patrol.payloads("bust")[0]["target"]);
  ASSERT_TRUE(target.ok());
  EXPECT_EQ(act(patrol.app, *patrol.state, *target),
            (ActResult{false, "the window cannot be asked to close"}));
  EXPECT_EQ(patrol.state->lock()->trail.back().event, "skipped");
  // A kill would take a moment to arrive; the process must still be there after it.
  EXPECT_FALSE(eventually([&] { return !child.alive(); }, 2s));
  EXPECT_EQ(patrol.main_desktop->window_title(static_cast<WindowId>(child.window)),
            "Reading news.example, no close protocol");
}

}  // namespace
}  // namespace purrwick::testing
