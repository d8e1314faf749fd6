#include "linux/desktop/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

namespace purrwick::linux_platform {
namespace {

std::mutex g_displays_mutex;
std::set<Display*> g_displays;
XErrorHandler g_previous_handler = nullptr;
thread_local int t_errors = 0;

// GTK's connection, once guard_gtk_x_errors was called, with the error codes that mean "that
// resource is gone": the core ones and those of the extensions GTK and WebKit draw with.
std::atomic<Display*> g_gtk_display{nullptr};
std::set<int> g_gone_codes;  // written once, before g_gtk_display is set
std::atomic<int> g_open_gdk_traps{0};
std::atomic<unsigned> g_foreign_errors{0};

// When another program last destroyed one of GTK's windows (monotonic microseconds, 0 for
// never); the errors its loss causes come within moments of it.
std::atomic<gint64> g_last_foreign_destroy{0};
constexpr gint64 kLossAftermath = 10 * G_USEC_PER_SEC;

// An error that says a resource is gone, on one of GTK's own windows or just after another
// program destroyed one. Anything else (GDK's own traps on other programs' windows and on its
// GL drawables among it) goes to GDK as before.
bool expected_loss(Display* display, const XErrorEvent& e) {
  if (g_gone_codes.count(e.error_code) == 0) return false;
  const gint64 last = g_last_foreign_destroy.load();
  if (last != 0 && g_get_monotonic_time() - last < kLossAftermath) return true;
  GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
  return gdk && gdk_x11_window_lookup_for_display(gdk, e.resourceid) != nullptr;
}

// Sees every event before GDK does: a DestroyNotify for a window GDK still thinks alive is
// another program's doing.
GdkFilterReturn on_gdk_event(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* e = static_cast<const XEvent*>(native);
  if (e->type != DestroyNotify) return GDK_FILTER_CONTINUE;
  Display* display = g_gtk_display.load();
  GdkDisplay* gdk = display ? gdk_x11_lookup_xdisplay(display) : nullptr;
  GdkWindow* w = gdk ? gdk_x11_window_lookup_for_display(gdk, e->xdestroywindow.window) : nullptr;
  if (w && !gdk_window_is_destroyed(w)) g_last_foreign_destroy.store(g_get_monotonic_time());
  return GDK_FILTER_CONTINUE;
}

int on_x_error(Display* display, XErrorEvent* event) {
  bool ours;
  {
    std::lock_guard lock(g_displays_mutex);
    ours = g_displays.count(display) != 0;
  }
  if (ours) {
    ++t_errors;
    return 0;
  }
  // Another program destroyed one of GTK's windows (a window manager's or a tool's request):
  // GTK forgets the window, but requests it had already sent for it fail, and GDK's handler
  // ends the process on any error it did not trap. Those errors are expected; they are
  // counted and told, and the process lives on. Inside our own traps GDK still gets them, and
  // every other error goes to GDK as before.
  if (display == g_gtk_display.load() && g_open_gdk_traps.load() == 0 &&
      expected_loss(display, *event)) {
    const unsigned n = ++g_foreign_errors;
    if (n <= 3) {
      char text[128] = "";
      XGetErrorText(display, event->error_code, text, sizeof text);
      std::fprintf(stderr,
                   "purrwick: ignored an X error on a window that is gone: %s (request %d, "
                   "resource 0x%lx)\n",
                   text, event->request_code, event->resourceid);
    }
    return 0;
  }
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

void install_handler() {
  static std::once_flag once;
  std::call_once(once, [] { g_previous_handler = XSetErrorHandler(on_x_error); });
}

}  // namespace

void watch_x_errors(void* display) {
  install_handler();
  std::lock_guard lock(g_displays_mutex);
  g_displays.insert(static_cast<Display*>(display));
}

void forget_x_errors(void* display) {
  std::lock_guard lock(g_displays_mutex);
  g_displays.erase(static_cast<Display*>(display));
}

void guard_gtk_x_errors() {
  GdkDisplay* gdk = gdk_display_get_default();
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk) || g_gtk_display.load()) return;
  Display* d = gdk_x11_display_get_xdisplay(gdk);
  g_gone_codes = {BadWindow, BadPixmap, BadDrawable};
  // Extensions number their errors from a base of their own: Render's BadPicture is its
  // second; GLX's bad drawable, pixmap, current window, current drawable and window its 3rd,
  // 4th, 6th, 12th and 13th; Damage's bad damage its first.
  int opcode = 0, event = 0, error = 0;
  if (XQueryExtension(d, "RENDER", &opcode, &event, &error)) g_gone_codes.insert(error + 1);
  if (XQueryExtension(d, "GLX", &opcode, &event, &error)) {
    for (int i : {2, 3, 5, 11, 12}) g_gone_codes.insert(error + i);
  }
  if (XQueryExtension(d, "DAMAGE", &opcode, &event, &error)) g_gone_codes.insert(error);
  install_handler();
  g_gtk_display.store(d);
  gdk_window_add_filter(nullptr, on_gdk_event, nullptr);
}

unsigned ignored_gtk_x_errors() { return g_foreign_errors.load(); }

XErrorScope::XErrorScope() : start_(t_errors) {}
bool XErrorScope::failed() const { return t_errors != start_; }

GdkErrorTrap::GdkErrorTrap(void* display) {
  GdkDisplay* gdk = gdk_x11_lookup_xdisplay(static_cast<Display*>(display));
  if (!gdk) return;
  gdk_x11_display_error_trap_push(gdk);
  ++g_open_gdk_traps;
  gdk_ = gdk;
}

GdkErrorTrap::~GdkErrorTrap() {
  if (!gdk_) return;
  gdk_x11_display_error_trap_pop_ignored(static_cast<GdkDisplay*>(gdk_));
  --g_open_gdk_traps;
}

int GdkErrorTrap::pop() {
  if (!gdk_) return 0;
  const int code = gdk_x11_display_error_trap_pop(static_cast<GdkDisplay*>(gdk_));
  --g_open_gdk_traps;
  gdk_ = nullptr;
  return code;
}

std::string x_error_text(void* display, int code) {
  char text[256] = "";
  XGetErrorText(static_cast<Display*>(display), code, text, sizeof text);
  return std::string(text) + " (X error " + std::to_string(code) + ")";
}

}  // namespace purrwick::linux_platform
