// The patrol's costs on the real X11 and AT-SPI layers, with a real Chromium on a page served
// from 127.0.0.1:
//   1. the CPU time of a steady-state watcher tick (address served from the cache), and of the
//      tick that re-reads the cached address field;
//   2. with default settings, the time from a watched tab's window coming to the front to the
//      "bust" event for it;
//   3. the watcher thread's share of a core, ticking at the default poll, with a static page in
//      front and with one that retitles itself every second (an unread counter), in Chromium
//      and Firefox.
// Runs under scripts/desktop-session (bench/patrol.sh).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "core/shared.h"
#include "fakes/fake_host.h"
#include "linux/desktop/atspi_accessibility.h"
#include "linux/browser_harness.h"
#include "linux/system/proc_machine.h"
#include "linux/system/system_clock.h"
#include "linux/desktop/x11_desktop.h"
#include "linux/x11_test_window.h"
#include "patrol/watcher.h"

namespace {

using namespace purrwick;
using namespace purrwick::testing;
using namespace std::chrono_literals;

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A host that counts busts and stamps the first one after a reset.
class TimingHost : public FakeHost {
 public:
  Result<void> emit_to(std::string_view label, std::string_view event,
                       std::string payload) override {
    if (event == "bust") {
      busts.fetch_add(1);
      last_bust = std::chrono::steady_clock::now();
    }
    (void)label;
    (void)payload;
    return {};
  }
  std::atomic<int> busts{0};
  std::atomic<std::chrono::steady_clock::time_point> last_bust{};
};

struct Patrol {
  Patrol() {
    app.host = &host;
    app.clock = &clock;
    main_desktop = linux_platform::open_x11_desktop();
    app.desktop = main_desktop.get();
    // Process names as the program reads them (firefox-esr is firefox).
    app.machine = std::make_shared<linux_platform::ProcMachine>();
    app.new_desktop = [] { return linux_platform::open_x11_desktop(); };
    app.new_accessibility = linux_platform::atspi_factory();
    Config config;
    config.sites = {};
    config.bedtime.enabled = false;
    state = SharedState::create(clock, config, "/proc/purrwick-no-config", {});
  }
  linux_platform::SystemClock clock;
  TimingHost host;
  std::unique_ptr<Desktop> main_desktop;
  Services app;
  SharedHandle state;
};

// The watcher thread's CPU over `seconds` of ticks and sleeps as the program runs them, in per
// cent of one core, with whatever is in front.
double watcher_share(Patrol& patrol, std::chrono::seconds seconds) {
  double share = 0;
  std::thread([&] {
    auto watcher = make_watcher(patrol.app, patrol.state);
    for (int i = 0; i < 3; ++i) watcher->step();  // the first search is not the steady cost
    const double cpu0 = thread_cpu_us();
    const auto wall0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - wall0 < seconds) watcher->step();
    const double wall =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall0).count();
    share = 100.0 * (thread_cpu_us() - cpu0) / wall;
  }).join();
  return share;
}

// The browser's window in front showing the title; 0 when none came.
WindowId front_with(Patrol& patrol, BrowserProcess& browser, const std::string& title) {
  WindowId window = 0;
  eventually(
      [&] {
        window = patrol.main_desktop->foreground_window();
        return window != 0 &&
               patrol.main_desktop->window_pid(window) ==
                   static_cast<std::uint32_t>(browser.pid()) &&
               patrol.main_desktop->window_title(window).find(title) != std::string::npos;
      },
      60s);
  return window;
}

// Measure 3 for one browser: a static page, then another window on a page that retitles
// itself.
bool retitle_cost(Patrol& patrol, BrowserKind kind, const char* name) {
  PageServer server;
  BrowserProcess browser(kind, {server.url("/static")});
  patrol.state->lock()->config.sites = {};  // read, but never met: no bust to wait for
  if (!front_with(patrol, browser, "Watched /static")) return false;
  constexpr auto kSpan = 30s;
  const double still = watcher_share(patrol, kSpan);
  browser.open(server.url("/counter?retitle"), false);
  if (!front_with(patrol, browser, ") Watched /counter")) return false;
  const double moving = watcher_share(patrol, kSpan);
  std::printf(
      "%s, watcher thread at pollMs 1000 over %lld s: static page %.2f %% of a core, "
      "page retitling every 300 ms %.2f %% (%.2fx)\n",
      name, static_cast<long long>(kSpan.count()), still, moving, still > 0 ? moving / still : 0.0);
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

int fail(const char* why) {
  std::fprintf(stderr, "patrol bench: %s\n", why);
  return 1;
}

}  // namespace

int main() {
  PageServer server;
  BrowserProcess browser(BrowserKind::Chromium, {server.url("/watched")});
  Patrol patrol;
  const std::string site = "127.0.0.1:" + std::to_string(server.port()) + "/watched";
  patrol.state->lock()->config.sites = {{site, 600, true}};

  WindowId browser_window = 0;
  if (!eventually(
          [&] {
            browser_window = patrol.main_desktop->foreground_window();
            return browser_window != 0 && patrol.main_desktop->window_pid(browser_window) ==
                                              static_cast<std::uint32_t>(browser.pid());
          },
          60s)) {
    return fail("chromium did not come to the front");
  }

  // 1. Tick costs, on this thread as the watcher's own.
  {
    std::unique_ptr<Watcher> watcher;
    std::thread([&] { watcher = make_watcher(patrol.app, patrol.state); }).join();
    // The factory gives no client on the thread that made it (as on the program's main
    // thread), so the watcher is made on another thread; from here on only this one uses it.
    if (!eventually(
            [&] {
              watcher->tick();
              return watcher->url_cache().text().has_value();
            },
            30s)) {
      return fail("the address was never read");
    }
    constexpr int kTicks = 500;
    double start = thread_cpu_us();
    for (int i = 0; i < kTicks; ++i) watcher->tick();
    double cached = (thread_cpu_us() - start) / kTicks;

    // Ticks that each re-read the field: age the cache past its limit before each one.
    patrol.state->lock()->config.url_poll_ms = 0;  // the 500 ms floor applies
    std::vector<double> rereads;
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(510ms);
      double t0 = thread_cpu_us();
      watcher->tick();
      rereads.push_back(thread_cpu_us() - t0);
    }
    patrol.state->lock()->config.url_poll_ms = 1500;
    std::printf("steady-state tick, cached address: %.1f us CPU (mean of %d)\n", cached, kTicks);
    std::printf("tick re-reading the address field: %.1f us CPU (median of %zu)\n", median(rereads),
                rereads.size());
  }

  // 2. From the watched tab's window coming to the front to its bust, default settings.
  patrol.state->lock()->config.sites = {{site, 0, true}};
  std::atomic<bool> running{true};
  std::thread watcher_thread([&] {
    auto watcher = make_watcher(patrol.app, patrol.state);
    while (running) watcher->step();
  });
  TestWindow other("Something else entirely");
  std::vector<double> delays;
  constexpr int kTrials = 8;
  for (int trial = 0; trial < kTrials; ++trial) {
    // Another window in front for at least one tick makes the same tab a new intervention.
    eventually([&] {
      other.activate();
      return patrol.main_desktop->foreground_window() == static_cast<WindowId>(other.window);
    });
    // Coming to the front at a different moment of the poll interval each time.
    std::this_thread::sleep_for(1000ms + trial * 1000ms / kTrials);
    int before = patrol.host.busts.load();
    auto shown = std::chrono::steady_clock::now();
    activate_window(other.display, static_cast<::Window>(browser_window));
    if (!eventually([&] { return patrol.host.busts.load() > before; }, 10s)) {
      running = false;
      watcher_thread.join();
      return fail("no bust after the tab came to the front");
    }
    delays.push_back(
        std::chrono::duration<double, std::milli>(patrol.host.last_bust.load() - shown).count());
  }
  running = false;
  watcher_thread.join();
  std::sort(delays.begin(), delays.end());
  std::printf(
      "watched tab to the front -> bust (pollMs 1000): median %.0f ms, min %.0f, max %.0f "
      "(%zu trials)\n",
      median(delays), delays.front(), delays.back(), delays.size());

  // 3. A page that retitles itself against a static one.
  if (!retitle_cost(patrol, BrowserKind::Chromium, "chromium")) return fail("chromium: no page");
  if (!retitle_cost(patrol, BrowserKind::Firefox, "firefox")) return fail("firefox: no page");
  return 0;
}
