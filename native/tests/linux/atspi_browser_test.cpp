// The AT-SPI client against real browsers: the window's frame, the address field (not the
// page's own "Email address" field), the selected tab and its close button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "linux/desktop/atspi_accessibility.h"
#include "linux/browser_harness.h"
#include "linux/system/system_clock.h"
#include "linux/desktop/x11_desktop.h"
#include "linux/x11_test_window.h"
#include "patrol/browser.h"
#include "patrol/url_cache.h"

namespace purrwick::testing {
namespace {

using namespace std::chrono_literals;

struct BrowserCase {
  BrowserKind kind;
  const char* name;
};

class AtspiBrowser : public ::testing::TestWithParam<BrowserCase> {};

// The browser's window once it is in front on its first page; 0 when it did not get there.
WindowId front_window(Desktop& desktop, BrowserProcess& browser) {
  WindowId window = 0;
  bool there = eventually(
      [&] {
        window = desktop.foreground_window();
        return window != 0 &&
               desktop.window_pid(window) == static_cast<std::uint32_t>(browser.pid()) &&
               desktop.window_title(window).find("Watched /first") != std::string::npos;
      },
      60s);
  return there ? window : 0;
}

// The browser's windows as they come to the front, each once.
class FrontWindows {
 public:
  FrontWindows(Desktop& desktop, BrowserProcess& browser) : desktop_(desktop), browser_(browser) {}

  // The next window of the browser to come to the front showing the title; 0 when none came.
  WindowId next(const std::string& title) {
    WindowId found = 0;
    bool ok = eventually(
        [&] {
          WindowId w = desktop_.foreground_window();
          if (w == 0 || std::find(seen_.begin(), seen_.end(), w) != seen_.end()) return false;
          if (desktop_.window_pid(w) != static_cast<std::uint32_t>(browser_.pid())) return false;
          if (desktop_.window_title(w).find(title) == std::string::npos) return false;
          found = w;
          return true;
        },
        60s);
    if (ok) seen_.push_back(found);
    return found;
  }

 private:
  Desktop& desktop_;
  BrowserProcess& browser_;
  std::vector<WindowId> seen_;
};

// The address a search finds for the window, its document's where one was found, else its
// field's; "" when none was found.
std::string search_address(Accessibility& ax, Clock& clock, WindowId window) {
  auto found = find_address_field(&ax, clock, window);
  if (found.outcome != AddressSearch::Outcome::Found) return std::string();
  if (found.document) return ax.document_address(found.document).value_or("");
  return element_value(ax, found.field).value_or("");
}

// The window's address as the watcher reads it through its cache, every look a fresh read; ""
// when none.
std::string watcher_read(UrlCache& cache, Accessibility& ax, Clock& clock, Desktop& desktop,
                         WindowId window) {
  return cache
      .address(&ax, clock, window, desktop.window_title(window), desktop.window_rect(window),
               Millis(0))
      .value_or("");
}

// What the window's address field holds; "" when no field was found.
std::string field_text(Accessibility& ax, Clock& clock, WindowId window) {
  auto found = find_address_field(&ax, clock, window);
  if (!found.field) return std::string();
  return element_value(ax, found.field).value_or("");
}

// Keys as the user types them, to whatever has the focus.
void keys(const std::string& args) {
  ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
}

// Whether a search for the window's address comes to find one holding `query` in time; a failure
// says what the browser's window read instead.
bool reads_address(Accessibility& ax, Clock& clock, WindowId window, const std::string& query,
                   const char* browser) {
  std::string address;
  bool ok = eventually(
      [&] {
        return (address = search_address(ax, clock, window)).find(query) != std::string::npos;
      },
      30s);
  EXPECT_TRUE(ok) << browser << ": the window of " << query << " read '" << address << "'";
  return ok;
}

// A browser on one page whose windows Chromium opens at one place (Firefox places each anew),
// its windows as they come to the front, and a client to read it with.
struct PlacedBrowser {
  static std::vector<std::string> args(BrowserKind kind, std::string url) {
    if (kind == BrowserKind::Firefox) return {std::move(url)};
    return {"--window-position=700,80", "--window-size=800,600", std::move(url)};
  }
  PlacedBrowser(BrowserKind kind, const std::string& path)
      : browser(kind, args(kind, server.url(path))),
        desktop(linux_platform::open_x11_desktop()),
        windows(*desktop, browser),
        client(linux_platform::open_atspi_client()) {}
  PageServer server;
  BrowserProcess browser;
  std::unique_ptr<Desktop> desktop;
  FrontWindows windows;
  std::unique_ptr<Accessibility> client;
  linux_platform::SystemClock clock;
};

// A browser in front on two tabs, /first selected and /second behind it, and a client to read
// it with (window 0 when the browser did not come to the front).
struct TwoTabs {
  explicit TwoTabs(BrowserKind kind)
      : browser(kind, {server.url("/first"), server.url("/second")}),
        desktop(linux_platform::open_x11_desktop()),
        window(front_window(*desktop, browser)),
        client(linux_platform::open_atspi_client()) {}
  PageServer server;
  BrowserProcess browser;
  std::unique_ptr<Desktop> desktop;
  WindowId window;
  std::unique_ptr<Accessibility> client;
  linux_platform::SystemClock clock;
};

TEST_P(AtspiBrowser, FindsTheAddressTheSelectedTabAndItsCloseButton) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  const BrowserCase& c = GetParam();
  TwoTabs two_tabs(c.kind);
  auto& [server, browser, desktop, window, client, clock] = two_tabs;
  ASSERT_NE(window, 0) << c.name << " did not come to the front";
  ASSERT_TRUE(client);
  std::string address;
  ASSERT_TRUE(eventually(
      [&] {
        return (address = search_address(*client, clock, window)).find("/first") !=
               std::string::npos;
      },
      30s))
      << "address read: '" << address << "'";
  EXPECT_EQ(address, server.url("/first"));
  // The field is the address bar, not the page's own "Email address".
  EXPECT_NE(field_text(*client, clock, window).find("/first"), std::string::npos);

  // A loaded machine can make one search or read run out of time: ask again until a deadline.
  std::optional<SelectedTab> tab;
  ASSERT_TRUE(eventually(
      [&] { return (tab = read_selected_tab(*client, clock, window)).has_value(); }, 30s));
  EXPECT_NE(tab->name.find("Watched /first"), std::string::npos) << tab->name;
  const Rect* tab_rect = &tab->rect;
  std::optional<ScreenPoint> point;
  ASSERT_TRUE(eventually(
      [&] { return (point = close_button_point(client.get(), clock, window)).has_value(); }, 30s));
  EXPECT_GT(point->x, tab_rect->left + (tab_rect->right - tab_rect->left) / 2);
  EXPECT_LT(point->x, tab_rect->right);
  EXPECT_GT(point->y, tab_rect->top);
  EXPECT_LT(point->y, tab_rect->bottom);
}

// Windows of one browser that show one title: each is read through its own frame; so is a
// private window's (its frame's name carries a suffix the window's title lacks).
TEST_P(AtspiBrowser, EachWindowOfOnePageAndAPrivateWindowReadTheirOwnAddress) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  const BrowserCase& c = GetParam();
  PageServer server;
  BrowserProcess browser(c.kind, {server.url("/same?one")});
  auto desktop = linux_platform::open_x11_desktop();
  FrontWindows windows(*desktop, browser);
  auto next_window = [&](const std::string& title = "Watched /same") {
    return windows.next(title);
  };
  auto client = linux_platform::open_atspi_client();
  ASSERT_TRUE(client);
  linux_platform::SystemClock clock;
  auto reads = [&](WindowId window, const std::string& query) {
    return reads_address(*client, clock, window, query, c.name);
  };

  WindowId first = next_window();
  ASSERT_NE(first, 0) << c.name << " did not come to the front";
  ASSERT_TRUE(reads(first, "/same?one"));
  browser.open(server.url("/same?two"), false);
  WindowId second = next_window();
  ASSERT_NE(second, 0) << "no second window";
  EXPECT_EQ(desktop->window_title(second), desktop->window_title(first));
  reads(second, "/same?two");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(eventually(
      [&] {
        activate_window(display, static_cast<::Window>(first));
        XSync(display, False);
        return desktop->foreground_window() == first;
      },
      20s));
  XCloseDisplay(display);
  reads(first, "/same?one");

  browser.open(server.url("/private"), true);
  WindowId incognito = next_window("Watched /private");
  ASSERT_NE(incognito, 0) << "no private window";
  reads(incognito, "/private");
}

// A window that opens right over another of its browser's windows with the same title (Chromium
// puts a second window and an incognito one on the first one's place, and marks no frame
// active) is never read through the other's frame: its address is its own or not known. Moved
// to a place of its own, it reads its own.
TEST_P(AtspiBrowser, AWindowOverAnotherWithItsTitleIsNeverReadThroughTheOthersFrame) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  const BrowserCase& c = GetParam();
  PlacedBrowser placed(c.kind, "/same?one");
  auto& [server, browser, desktop, windows, client, clock] = placed;
  auto next_window = [&] { return windows.next("Watched /same"); };
  ASSERT_TRUE(client);
  auto address_of = [&](WindowId window) { return search_address(*client, clock, window); };
  auto reads = [&](WindowId window, const std::string& query) {
    return reads_address(*client, clock, window, query, c.name);
  };
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // Searched again and again over the other, the window never reads the other's address.
  auto never_reads = [&](WindowId window, const std::string& other, const char* which) {
    for (int i = 0; i < 8; ++i) {
      std::string address = address_of(window);
      if (address.find(other) == std::string::npos) continue;
      ADD_FAILURE() << c.name << ": the " << which << " window read the first one's address "
                    << address << " (search " << i + 1 << ")";
      return;
    }
  };
  auto moved = [&](WindowId window, int x, int y) {
    XMoveWindow(display, static_cast<::Window>(window), x, y);
    XSync(display, False);
    return eventually(
        [&] {
          auto r = desktop->window_rect(window);
          return r && std::abs(r->left - x) <= 64 && std::abs(r->top - y) <= 64;
        },
        10s);
  };

  WindowId first = next_window();
  ASSERT_NE(first, 0) << c.name << " did not come to the front";
  ASSERT_TRUE(reads(first, "/same?one"));
  browser.open(server.url("/same?two"), false);
  WindowId second = next_window();
  ASSERT_NE(second, 0) << "no second window";
  EXPECT_EQ(desktop->window_title(second), desktop->window_title(first));
  never_reads(second, "/same?one", "second");
  ASSERT_TRUE(moved(second, 40, 240));
  reads(second, "/same?two");

  browser.open(server.url("/same?private"), true);
  WindowId incognito = next_window();
  ASSERT_NE(incognito, 0) << "no private window";
  never_reads(incognito, "/same?one", "private");
  ASSERT_TRUE(moved(incognito, 300, 300));
  reads(incognito, "/same?private");
  reads(first, "/same?one");
  XCloseDisplay(display);
}

// Typed into the address bar without Enter, an address is no page's, nor is a search that holds
// one: while the field has the focus, and after the focus has gone back to the page with the
// text still in the field, the window reads the address of the page it shows.
TEST_P(AtspiBrowser, ATextTypedIntoTheAddressBarIsNeverThePagesAddress) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  const BrowserCase& c = GetParam();
  TwoTabs two_tabs(c.kind);
  auto& [server, browser, desktop, window, client, clock] = two_tabs;
  ASSERT_NE(window, 0) << c.name << " did not come to the front";
  ASSERT_TRUE(client);
  // As the watcher reads: through its cache, every look a fresh read, and with a fresh search.
  UrlCache cache;
  auto read_with = [&](UrlCache& with) {
    return watcher_read(with, *client, clock, *desktop, window);
  };
  auto read = [&] { return read_with(cache); };
  std::string address;
  ASSERT_TRUE(
      eventually([&] { return (address = read()).find("/first") != std::string::npos; }, 30s))
      << c.name << " read '" << address << "'";
  const std::string watched = "127.0.0.1:" + std::to_string(server.port()) + "/watched";
  // Reads over a while, each with the cache and with a fresh search: never the typed text.
  auto never_typed = [&](const char* when) {
    for (int i = 0; i < 6; ++i) {
      UrlCache fresh;
      const std::string cached = read();
      const std::string searched = read_with(fresh);
      for (const std::string* a : {&cached, &searched}) {
        if (a->find("/watched") == std::string::npos) continue;
        ADD_FAILURE() << c.name << ", " << when << ": read the typed text '" << *a << "'"
                      << (a == &cached ? " (cached)" : " (searched)");
        return;
      }
      std::this_thread::sleep_for(200ms);
    }
  };
  const struct Typed {
    const char* what;
    std::string text;
  } typed[] = {{"an address", watched}, {"a search holding one", "news about " + watched}};
  for (const auto& t : typed) {
    keys("key --clearmodifiers ctrl+l");
    // Keys typed before the field has the focus go elsewhere.
    ASSERT_TRUE(eventually(
        [&] {
          auto found = find_address_field(client.get(), clock, window);
          return found.field && client->is_focused(found.field).value_or(false);
        },
        10s))
        << c.name << ": the address bar never took the focus";
    keys("type --delay 20 '" + t.text + "'");
    std::string field;
    ASSERT_TRUE(eventually(
        [&] {
          return (field = field_text(*client, clock, window)).find(t.text) != std::string::npos;
        },
        20s))
        << c.name << ": the field holds '" << field << "'";
    never_typed(t.what);
  }
  // Back in the page, the field keeps the edit.
  auto rect = desktop->window_rect(window);
  ASSERT_TRUE(rect);
  keys(fmt::format("mousemove {} {} click 1", (rect->left + rect->right) / 2,
                   (rect->top + rect->bottom) / 2 + 100));
  never_typed("the focus back in the page");
  EXPECT_NE(read().find("/first"), std::string::npos) << c.name;
}

// A switch to another tab of the same title is read as the other tab's page: the document found
// for the first tab is not read on once the tab is left (Chromium keeps it on show).
TEST_P(AtspiBrowser, ASwitchToATabOfTheSameTitleReadsThatTabsAddress) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  const BrowserCase& c = GetParam();
  PageServer server;
  BrowserProcess browser(c.kind, {server.url("/same?one"), server.url("/same?two")});
  auto desktop = linux_platform::open_x11_desktop();
  FrontWindows windows(*desktop, browser);
  auto client = linux_platform::open_atspi_client();
  ASSERT_TRUE(client);
  linux_platform::SystemClock clock;
  WindowId window = windows.next("Watched /same");
  ASSERT_NE(window, 0) << c.name << " did not come to the front";
  UrlCache cache;
  auto read = [&] { return watcher_read(cache, *client, clock, *desktop, window); };
  std::string address;
  ASSERT_TRUE(
      eventually([&] { return (address = read()).find("/same?one") != std::string::npos; }, 30s))
      << c.name << " read '" << address << "'";
  keys("key --clearmodifiers ctrl+Tab");
  EXPECT_TRUE(
      eventually([&] { return (address = read()).find("/same?two") != std::string::npos; }, 20s))
      << c.name << ": after the switch the window read '" << address << "'";
}

// A new window opened with Ctrl+N right over the first is read as its own page, never with the
// first window's address, however soon after it comes to the front.
TEST_P(AtspiBrowser, ANewWindowOverTheFirstIsNeverReadWithTheFirstsAddress) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  const BrowserCase& c = GetParam();
  PlacedBrowser placed(c.kind, "/first");
  auto& [server, browser, desktop, windows, client, clock] = placed;
  ASSERT_TRUE(client);
  WindowId first = windows.next("Watched /first");
  ASSERT_NE(first, 0) << c.name << " did not come to the front";
  ASSERT_TRUE(reads_address(*client, clock, first, "/first", c.name));
  keys("key --clearmodifiers ctrl+n");
  WindowId second = windows.next("");
  ASSERT_NE(second, 0) << c.name << ": no second window";
  for (int i = 0; i < 10; ++i) {
    std::string address = search_address(*client, clock, second);
    if (address.find("/first") == std::string::npos) continue;
    ADD_FAILURE() << c.name << ": the new window read the first one's address " << address
                  << " (search " << i + 1 << ")";
    break;
  }
}

// The names of the window's tabs, in order; none when the search came back empty.
std::optional<std::vector<std::string>> tab_names(Accessibility& ax, Clock& clock,
                                                  WindowId window) {
  auto root = ax.element_for_window(window);
  if (!root.ok()) return std::nullopt;
  auto tabs = find_descendants(ax, clock, *root, kTabSearch);
  if (!tabs.ok() || tabs->empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& tab : *tabs) names.push_back(ax.name(tab).value_or(""));
  return names;
}

TEST_P(AtspiBrowser, PressesTheSelectedTabsCloseButtonThroughItsAction) {
  if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
  const BrowserCase& c = GetParam();
  TwoTabs two_tabs(c.kind);
  auto& [server, browser, desktop, window, client, clock] = two_tabs;
  ASSERT_NE(window, 0) << c.name << " did not come to the front";
  ASSERT_TRUE(client);
  std::optional<std::vector<std::string>> names;
  ASSERT_TRUE(eventually(
      [&] {
        names = tab_names(*client, clock, window);
        return names && names->size() == 2 &&
               (*names)[1].find("Watched /second") != std::string::npos;
      },
      30s));

  // The press moves no pointer.
  auto before = desktop->cursor_position();
  std::optional<TabCloseButton> button;
  ASSERT_TRUE(eventually(
      [&] {
        auto tab = find_selected_tab(client.get(), clock, window);
        if (!tab || client->name(*tab).value_or("").find("Watched /first") == std::string::npos) {
          return false;
        }
        return (button = find_close_button(client.get(), clock, window)).has_value();
      },
      30s));
  ASSERT_TRUE(client->invoke(button->button));

  ASSERT_TRUE(eventually(
      [&] {
        names = tab_names(*client, clock, window);
        return names && names->size() == 1;
      },
      30s))
      << "tabs: " << (names ? names->size() : 0);
  EXPECT_NE(names->front().find("Watched /second"), std::string::npos) << names->front();
  EXPECT_TRUE(browser.running());
  EXPECT_EQ(desktop->cursor_position(), before);
}

INSTANTIATE_TEST_SUITE_P(Browsers, AtspiBrowser,
                         ::testing::Values(BrowserCase{BrowserKind::Chromium, "chromium"},
                                           BrowserCase{BrowserKind::Firefox, "firefox"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtspiClient, AWindowWithoutAnAccessibleFrameHasNoElement) {
  TestWindow plain("no accessibility here");
  auto client = linux_platform::open_atspi_client();
  ASSERT_TRUE(client);
  EXPECT_FALSE(client->element_for_window(static_cast<WindowId>(plain.window)).ok());
  EXPECT_FALSE(client->element_for_window(0).ok());
}

TEST(AtspiClient, TheFactoryGivesNoClientOnItsOwnThread) {
  auto factory = linux_platform::atspi_factory();
  EXPECT_EQ(factory(), nullptr);
  std::unique_ptr<Accessibility> elsewhere;
  std::thread([&] { elsewhere = factory(); }).join();
  EXPECT_NE(elsewhere, nullptr);
}

}  // namespace
}  // namespace purrwick::testing
