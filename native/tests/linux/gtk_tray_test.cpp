// The tray icon on a throw-away desktop without a tray host: the XEmbed icon comes up in one
// go, with its name, and its window is never taken down and made again on the way.
// The program's own headers first: X11's macros (None) would break them.
#include "linux/host/gtk_main.h"
#include "linux/host/gtk_tray.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

namespace purrwick::linux_platform {
namespace {

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }  // a window gone in between

void pump_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(GtkTray, TheXEmbedIconIsMadeOnceWithItsName) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  adopt_main_thread();
  // Another connection watches what comes and goes at the top of the window tree.
  Display* watch = XOpenDisplay(nullptr);
  ASSERT_NE(watch, nullptr);
  XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
  XSync(watch, False);

  TrayOptions options;
  options.id = "tray";
  options.tooltip = "Purrwick";
  options.icon_size = 16;
  options.icon_rgba.assign(16 * 16 * 4, 0xff);
  options.menu = {{TrayMenuEntry::Kind::Item, "quit", "Quit", false}};
  auto made = GtkTray::create(std::move(options));
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_FALSE(made->first->uses_indicator()) << "the test's bus has a StatusNotifier host";
  pump_for(std::chrono::milliseconds(500));
  gdk_display_sync(gdk_display_get_default());

  std::set<::Window> created;
  int destroyed = 0;
  XSync(watch, False);
  while (XPending(watch)) {
    XEvent e;
    XNextEvent(watch, &e);
    if (e.type == CreateNotify) created.insert(e.xcreatewindow.window);
    if (e.type == DestroyNotify && created.count(e.xdestroywindow.window)) ++destroyed;

  }
  // Renaming an icon that is up takes its window down and makes a new one, and GDK then
  // complains of a thaw without a freeze when the tray maps either of them.
  EXPECT_EQ(destroyed, 0) << created.size() << " windows made";
  int named = 0;
  auto previous = XSetErrorHandler(ignore_x_errors);
  for (::Window w : created) {
    XClassHint hint{};
    if (XGetClassHint(watch, w, &hint)) {
      if (hint.res_class && std::string(hint.res_class) == "purrwick-tray") ++named;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  XSetErrorHandler(previous);
  EXPECT_EQ(named, 1);
  XCloseDisplay(watch);
}

TEST(TrayMenuPosition, BesideTheIconAndInsideTheWorkArea) {
  const Rect work{0, 24, 1280, 1024};  // a tray across the top, outside the work area
  struct Case {
    const char* name;
    Rect icon;
    bool upright;
    std::int32_t w, h;
    PixelPoint at;
  } cases[] = {
      {"below the icon", Rect{600, 0, 624, 24}, false, 200, 150, {600, 24}},
      {"a wide menu at the right edge moves left", Rect{1250, 0, 1274, 24}, false, 260, 150,
       {1020, 24}},
      {"wider than the work area: its start shows", Rect{1250, 0, 1274, 24}, false, 1400, 150,
       {0, 24}},
      {"a tray at the bottom: above the icon", Rect{600, 1024, 624, 1048}, false, 200, 150,
       {600, 874}},
      {"an upright tray on the right: left of the icon", Rect{1256, 500, 1280, 524}, true, 200,
       150, {1056, 500}},
      {"an upright tray near the bottom: pushed up", Rect{0, 1000, 24, 1024}, true, 200, 150,
       {24, 874}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_menu_position(c.icon, c.upright, c.w, c.h, work), c.at) << c.name;
  }
}

}  // namespace
}  // namespace purrwick::linux_platform
