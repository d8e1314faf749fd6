// The X11 desktop against a real X server: with openbox (the usual session) and, in the
// X11NoWm suite, on a bare server where the foreground comes from the input focus.
// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "linux/desktop/x11_desktop.h"
#include "linux/desktop/x11_errors.h"

#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "linux/x11_test_window.h"

namespace purrwick::testing {
namespace {

using linux_platform::open_x11_desktop;

class X11Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window_manager_present()) GTEST_SKIP() << "needs a window manager";
    desktop = open_x11_desktop();
  }
  // Brings the window to the front and waits until the desktop reports it there.
  void bring_to_front(TestWindow& w) {
    ASSERT_TRUE(eventually([&] { return w.mapped(); }));
    ASSERT_TRUE(eventually([&] {
      w.activate();
      return desktop->foreground_window() == static_cast<WindowId>(w.window);
    }));
  }
  std::unique_ptr<Desktop> desktop;
};

TEST_F(X11Desktop, ReadsTheForegroundWindowItsTitlePidAndImage) {
  TestWindow w("Ünïcode — title");
  bring_to_front(w);
  auto id = desktop->foreground_window();
  EXPECT_EQ(desktop->window_title(id), "Ünïcode — title");
  EXPECT_EQ(desktop->window_pid(id), static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(desktop->process_image_path(getpid()),
            std::filesystem::read_symlink("/proc/self/exe").string());

  // A title change is seen on the next read.
  w.set_title("second");
  EXPECT_EQ(desktop->window_title(id), "second");
}

TEST_F(X11Desktop, FallsBackToWmNameInLatin1) {
  TestWindow w("");
  Atom net_name = XInternAtom(w.display, "_NET_WM_NAME", False);
  XDeleteProperty(w.display, w.window, net_name);
  XStoreName(w.display, w.window, "caf\xe9");  // Latin-1 é
  XSync(w.display, False);
  EXPECT_EQ(desktop->window_title(static_cast<WindowId>(w.window)), "caf\xc3\xa9");
}

TEST_F(X11Desktop, AVanishedWindowGivesNeutralAnswers) {
  Window gone;
  {
    TestWindow w("short-lived");
    gone = w.window;
  }
  auto id = static_cast<WindowId>(gone);
  EXPECT_EQ(desktop->window_title(id), "");
  EXPECT_EQ(desktop->window_pid(id), 0u);
  EXPECT_EQ(desktop->window_rect(id), std::nullopt);
  (void)desktop->request_close(id);  // must not crash; what happens next is the WM's
  EXPECT_EQ(desktop->process_image_path(0), "");
  EXPECT_EQ(desktop->window_title(0), "");
}

TEST_F(X11Desktop, TheRectangleIsTheFrameInRootCoordinates) {
  TestWindow w("framed", 200, 150, 400, 300);
  bring_to_front(w);
  // The window manager may still be framing and placing the window when it first shows in
  // front: compare the two readings until they agree, the last pair is the one reported.
  std::optional<Rect> rect;
  int x = 0, y = 0;
  eventually([&] {
    rect = desktop->window_rect(static_cast<WindowId>(w.window));
    Window child;
    XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), 0, 0, &x, &y, &child);
    return rect && rect->left <= x && rect->top < y;
  });
  ASSERT_TRUE(rect);
  // The client area lies inside the frame; openbox adds a title bar above it.
  EXPECT_LE(rect->left, x);
  EXPECT_LT(rect->top, y);
  EXPECT_GE(rect->right, x + 400);
  EXPECT_GE(rect->bottom, y + 300);
  EXPECT_LT(rect->right - rect->left, 400 + 40);
}

TEST_F(X11Desktop, TheWorkAreaIsTheCurrentDesktopsAreaOnThePrimaryMonitor) {
  TestWindow probe("probe");
  Display* d = probe.display;
  Window root = DefaultRootWindow(d);
  int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  auto whole = desktop->work_area();
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, (WorkArea{0, 0, width, height}));

  // A panel along the top edge shrinks the window manager's work area.
  Window panel = XCreateSimpleWindow(d, root, 0, 0, width, 30, 0, 0, 0);
  Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, panel, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dock), 1);
  long strut[12] = {0, 0, 30, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
  XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
  XMapWindow(d, panel);
  XSync(d, False);
  EXPECT_TRUE(eventually([&] {
    return desktop->work_area() == WorkArea{0, 30, width, height - 30};
  }));

  // Two monitors, the right one primary: the work area is cut to it.
  int major = 0, minor = 0;
  if (XRRQueryVersion(d, &major, &minor) && (major > 1 || minor >= 5)) {
    XRRMonitorInfo* left = XRRAllocateMonitor(d, 0);
    left->name = XInternAtom(d, "PURRWICK-L", False);
    left->x = 0, left->y = 0, left->width = 1000, left->height = height;
    left->mwidth = 300, left->mheight = 300;
    XRRMonitorInfo* right = XRRAllocateMonitor(d, 0);
    right->name = XInternAtom(d, "PURRWICK-R", False);
    right->x = 1000, right->y = 0, right->width = width - 1000, right->height = height;
    right->mwidth = 300, right->mheight = 300, right->primary = True;
    XRRSetMonitor(d, root, left);
    XRRSetMonitor(d, root, right);
    XSync(d, False);
    EXPECT_TRUE(eventually([&] {
      return desktop->work_area() == WorkArea{1000, 30, width - 1000, height - 30};
    }));
    XRRDeleteMonitor(d, root, left->name);
    XRRDeleteMonitor(d, root, right->name);
    XFree(left);
    XFree(right);
  }
  XDestroyWindow(d, panel);
  XSync(d, False);
  EXPECT_TRUE(eventually([&] { return desktop->work_area() == WorkArea{0, 0, width, height}; }));
}

// Meant for another window, the keystroke is not sent at all; for the one in front it lands.
TEST_F(X11Desktop, CtrlWReachesTheWindowInFrontOnly) {
  TestWindow w("keys");
  bring_to_front(w);
  const auto id = static_cast<WindowId>(w.window);
  ASSERT_TRUE(eventually([&] {
    Window focus;
    int revert;
    XGetInputFocus(w.display, &focus, &revert);
    return focus == w.window && desktop->foreground_window() == id;
  }));
  KeyCode key_w = XKeysymToKeycode(w.display, 'w');
  ASSERT_EQ(desktop->send_ctrl_w(id + 1), InputResult::NotInFront);
  EXPECT_FALSE(
      w.wait_event([&](const XEvent& e) { return e.type == KeyPress && e.xkey.keycode == key_w; },
                   std::chrono::milliseconds(300)));
  ASSERT_EQ(desktop->send_ctrl_w(id), InputResult::Sent);
  auto press =
      w.wait_event([&](const XEvent& e) { return e.type == KeyPress && e.xkey.keycode == key_w; });
  ASSERT_TRUE(press);
  EXPECT_TRUE(press->xkey.state & ControlMask);
}

TEST_F(X11Desktop, ClickAtMovesThePointerAndClicks) {
  TestWindow w("clicks", 300, 300, 200, 200);
  bring_to_front(w);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), 0, 0, &x, &y, &child);
  const auto id = static_cast<WindowId>(w.window);
  ASSERT_TRUE(eventually([&] { return desktop->foreground_window() == id; }));
  // Off the window, or for another window, nothing is clicked.
  EXPECT_EQ(desktop->click_at({x + 250, y + 60}, id), InputResult::NotInFront);
  EXPECT_EQ(desktop->click_at({x + 50, y + 60}, id + 1), InputResult::NotInFront);
  ASSERT_EQ(desktop->click_at({x + 50, y + 60}, id), InputResult::Sent);
  auto click = w.wait_event([](const XEvent& e) { return e.type == ButtonPress; });
  ASSERT_TRUE(click);
  EXPECT_EQ(click->xbutton.x, 50);
  EXPECT_EQ(click->xbutton.y, 60);
  EXPECT_EQ(click->xbutton.button, static_cast<unsigned>(Button1));
  EXPECT_EQ(desktop->cursor_position(), (PixelPoint{x + 50, y + 60}));
  auto idle = desktop->input_idle_ms();
  ASSERT_TRUE(idle);
  EXPECT_LT(*idle, 5000u);
}

TEST_F(X11Desktop, CloseIsAPoliteRequestThroughTheWindowManager) {
  TestWindow w("close me");
  bring_to_front(w);
  ASSERT_TRUE(desktop->request_close(static_cast<WindowId>(w.window)));
  Atom protocols = XInternAtom(w.display, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(w.display, "WM_DELETE_WINDOW", False);
  auto message = w.wait_event([&](const XEvent& e) {
    return e.type == ClientMessage && e.xclient.message_type == protocols &&
           static_cast<Atom>(e.xclient.data.l[0]) == del;
  });
  EXPECT_TRUE(message);
  // The client decides: the window is still there.
  EXPECT_TRUE(w.mapped());
}

TEST_F(X11Desktop, AWindowWithoutWmDeleteWindowIsNeverAskedToClose) {
  TestWindow w("no close protocol");
  bring_to_front(w);
  EXPECT_TRUE(desktop->accepts_close_request(static_cast<WindowId>(w.window)));
  w.drop_delete_window();
  EXPECT_FALSE(desktop->accepts_close_request(static_cast<WindowId>(w.window)));
  // Asked through the window manager, such a client would be killed: nothing is sent.
  EXPECT_FALSE(desktop->request_close(static_cast<WindowId>(w.window)));
  EXPECT_TRUE(w.mapped());
}

TEST_F(X11Desktop, TheWindowsProcessIsTheServersNotTheOneItClaims) {
  // As a sandboxed browser does: its _NET_WM_PID is its pid inside the sandbox.
  ChildWindow child({"sandboxed", true, 2});
  ASSERT_NE(child.window, static_cast<::Window>(None));
  EXPECT_EQ(desktop->window_pid(static_cast<WindowId>(child.window)),
            static_cast<std::uint32_t>(child.pid));
  ChildWindow honest({"plain", true, std::nullopt});
  EXPECT_EQ(desktop->window_pid(static_cast<WindowId>(honest.window)),
            static_cast<std::uint32_t>(honest.pid));
}

TEST(X11ErrorText, TheServersMessageAndTheCodeOnce) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(linux_platform::x_error_text(d, BadMatch),
            "BadMatch (invalid parameter attributes) (X error 8)");
  EXPECT_EQ(linux_platform::x_error_text(d, BadAlloc),
            "BadAlloc (insufficient resources for operation) (X error 11)");
  XCloseDisplay(d);
}

// ---- without a window manager --------------------------------------------------------------

TEST_F(X11Desktop, AFullScreenWindowInFrontHasTheWholeMonitor) {
  TestWindow w("full screen");
  bring_to_front(w);
  Display* d = w.display;
  Window root = DefaultRootWindow(d);
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  Window panel = XCreateSimpleWindow(d, root, 0, height - 33, width, 33, 0, 0, 0);
  Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
  long strut[12] = {0, 0, 0, 33, 0, 0, 0, 0, 0, 0, 0, width - 1};
  XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
  XMapWindow(d, panel);
  XSync(d, False);
  ASSERT_TRUE(eventually([&] {
    return desktop->work_area() == WorkArea{0, 0, width, height - 33};
  }));

  auto full_screen = [&](long action) {  // 1 adds the state, 0 removes it
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.window;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = action;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 2;
    XSendEvent(d, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
    XSync(d, False);
  };
  full_screen(1);
  EXPECT_TRUE(eventually([&] { return desktop->work_area() == WorkArea{0, 0, width, height}; }));
  full_screen(0);
  EXPECT_TRUE(eventually([&] {
    return desktop->work_area() == WorkArea{0, 0, width, height - 33};
  }));
  XDestroyWindow(d, panel);
  XSync(d, False);
}

class X11NoWm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (window_manager_present()) GTEST_SKIP() << "needs a bare X server";
    desktop = open_x11_desktop();
  }
  std::unique_ptr<Desktop> desktop;
};

TEST_F(X11NoWm, StaleRootPropertiesAreIgnoredAndTheFocusClimbsToItsTopLevel) {
  TestWindow w("bare");
  ASSERT_TRUE(eventually([&] { return w.mapped(); }));
  Display* d = w.display;
  Window root = DefaultRootWindow(d);
  // Leftovers of a window manager that has gone: a check window that no longer exists and an
  // active window pointing elsewhere.
  Window stale = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  long stale_id = static_cast<long>(stale);
  XDestroyWindow(d, stale);
  XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&stale_id), 1);
  XChangeProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&stale_id), 1);
  Window inner = XCreateSimpleWindow(d, w.window, 10, 10, 50, 50, 0, 0, 0);
  XMapWindow(d, inner);
  XSync(d, False);
  ASSERT_TRUE(eventually([&] {
    XSetInputFocus(d, inner, RevertToParent, CurrentTime);
    XSync(d, False);
    return desktop->foreground_window() == static_cast<WindowId>(w.window);
  }));

  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  EXPECT_EQ(desktop->foreground_window(), 0);
  XDeleteProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
  XDeleteProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False));
  XSync(d, False);
}

// A dock as a bar would make it: typed DOCK, with a strut (partial: 12 values, plain: 4),
// optionally inside a frame of its own as a window manager that frames its docks puts it.
struct Dock {
  Display* d;
  ::Window frame = None, window = None;
  Dock(Display* display, int x, int y, int w, int h, std::vector<long> strut, bool framed = false)
      : d(display) {
    ::Window root = DefaultRootWindow(d);
    if (framed) frame = XCreateSimpleWindow(d, root, x, y, w, h, 0, 0, 0);
    window = XCreateSimpleWindow(d, framed ? frame : root, framed ? 0 : x, framed ? 0 : y, w, h, 0,
                                 0, 0);
    Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
    set_strut(strut);
    XMapWindow(d, window);
    if (framed) XMapWindow(d, frame);
    XSync(d, False);
  }
  void set_strut(std::vector<long> strut) {
    const char* name = strut.size() == 12 ? "_NET_WM_STRUT_PARTIAL" : "_NET_WM_STRUT";
    XChangeProperty(d, window, XInternAtom(d, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut.data()), static_cast<int>(strut.size()));
    XSync(d, False);
  }
  ~Dock() {
    XDestroyWindow(d, frame != None ? frame : window);
    XSync(d, False);
  }
};

TEST_F(X11NoWm, WithoutAWorkAreaTheDocksStrutsAreTakenFromTheMonitor) {
  TestWindow probe("probe");
  Display* d = probe.display;
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False));
  XSync(d, False);
  ASSERT_EQ(desktop->work_area(), (WorkArea{0, 0, width, height}));
  auto area_is = [&](WorkArea want) {
    return eventually([&] { return desktop->work_area() == want; });
  };
  {
    // A bar along the bottom over the whole edge, as i3bar makes it.
    Dock bar(d, 0, height - 30, width, 30, {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, width - 1});
    EXPECT_TRUE(area_is({0, 0, width, height - 30}));
    {
      // A framed dock on the left with a plain strut, which covers the whole edge.
      Dock side(d, 0, 0, 40, height, {40, 0, 0, 0}, true);
      EXPECT_TRUE(area_is({40, 0, width - 40, height - 30}));
      // Its strut rewritten, then taken away while it stays mapped... (a strut of 0 is none)
      side.set_strut({64, 0, 0, 0});
      EXPECT_TRUE(area_is({64, 0, width - 64, height - 30}));
      XUnmapWindow(d, side.window);
      XSync(d, False);
      EXPECT_TRUE(area_is({0, 0, width, height - 30}));
    }
    // A strut on a window that is no dock is no bar's.
    ::Window plain = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
    long strut[4] = {0, 0, 200, 0};
    XChangeProperty(d, plain, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 4);
    XMapWindow(d, plain);
    XSync(d, False);
    // A partial strut along the top that covers only a stretch beyond the screen's right.
    Dock elsewhere(d, 0, 0, 10, 10, {0, 0, 25, 0, 0, 0, 0, 0, width + 10, width + 500, 0, 0});
    XSync(d, False);
    EXPECT_FALSE(eventually(
        [&] {
          return desktop->work_area() != WorkArea{0, 0, width, height - 30};
        },
        std::chrono::milliseconds(300)));
    XDestroyWindow(d, plain);
    XSync(d, False);
  }
  // The bar gone, the whole monitor again.
  EXPECT_TRUE(area_is({0, 0, width, height}));
}

// The follower's wait wakes for what can move the work area, whether it happened before the
// wait or during it, and sits out its limit for anything else.
TEST_F(X11NoWm, TheWorkAreaWaitWakesForWhatCanMoveItAndOnlyThat) {
  using std::chrono::milliseconds;
  TestWindow probe("probe");
  ASSERT_TRUE(eventually([&] { return probe.mapped(); }));
  Display* d = probe.display;
  const ::Window root = DefaultRootWindow(d);
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  const Atom workarea = XInternAtom(d, "_NET_WORKAREA", False);
  auto waited = [&](milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(desktop->wait_for_work_area_change(limit));
    return std::chrono::steady_clock::now() - start;
  };
  const milliseconds quiet(300), long_limit(10'000), woken(2'000);
  (void)desktop->work_area();
  waited(milliseconds(0));  // the first wait chooses what to hear and returns
  auto settle = [&] {
    for (int i = 0; i < 20 && waited(quiet) < quiet; ++i) {
    }
  };
  settle();

  // A bar comes, its strut changes, the window manager's area is written, the bar goes.
  std::optional<Dock> bar;
  const struct {
    const char* what;
    std::function<void()> change;
  } wakes[] = {
      {"a dock mapped",
       [&] {
         bar.emplace(d, 0, height - 30, width, 30, std::vector<long>{0, 0, 0, 30});
       }},
      {"its strut rewritten",
       [&] {
         bar->set_strut({0, 0, 0, 40});
       }},
      {"the root's work area written",
       [&] {
         long area[4] = {0, 0, width, height - 40};
         XChangeProperty(d, root, workarea, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*>(area), 4);
         XSync(d, False);
       }},
      {"the dock gone", [&] { bar.reset(); }},
  };
  for (const auto& c : wakes) {
    c.change();
    EXPECT_LT(waited(long_limit), woken) << c.what;
    (void)desktop->work_area();  // as the follower reads it after each wake
    settle();
  }

  // Another window moving or getting a title is no reason to read the work area again.
  XMoveWindow(d, probe.window, 40, 40);
  XStoreName(d, probe.window, "renamed");
  XSync(d, False);
  EXPECT_GE(waited(quiet), quiet) << "woken by a plain window's move";

  // A change while the wait sits in it, from another connection.
  std::thread writer([] {
    Display* other = XOpenDisplay(nullptr);
    std::this_thread::sleep_for(milliseconds(200));
    long area[4] = {0, 0, 100, 100};
    XChangeProperty(other, DefaultRootWindow(other), XInternAtom(other, "_NET_WORKAREA", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
    XCloseDisplay(other);
  });
  const auto during = waited(long_limit);
  writer.join();
  EXPECT_LT(during, woken) << "the wait slept through a change";
  EXPECT_GE(during, milliseconds(150)) << "woken before the change came";
  XDeleteProperty(d, root, workarea);
  XSync(d, False);
}

TEST_F(X11NoWm, AWindowWithoutWmDeleteWindowIsNeverAskedToClose) {
  TestWindow w("bare, no close protocol");
  ASSERT_TRUE(eventually([&] { return w.mapped(); }));
  w.drop_delete_window();
  EXPECT_FALSE(desktop->accepts_close_request(static_cast<WindowId>(w.window)));
  EXPECT_FALSE(desktop->request_close(static_cast<WindowId>(w.window)));
}

TEST_F(X11NoWm, CloseSendsWmDeleteWindowToTheClient) {
  TestWindow w("bare close");
  ASSERT_TRUE(eventually([&] { return w.mapped(); }));
  ASSERT_TRUE(desktop->request_close(static_cast<WindowId>(w.window)));
  Atom protocols = XInternAtom(w.display, "WM_PROTOCOLS", False);
  auto message = w.wait_event([&](const XEvent& e) {
    return e.type == ClientMessage && e.xclient.message_type == protocols;
  });
  EXPECT_TRUE(message);
  EXPECT_TRUE(w.mapped());
}

}  // namespace
}  // namespace purrwick::testing
