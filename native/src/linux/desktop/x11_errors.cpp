#include "linux/desktop/x11_errors.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <mutex>
#include <set>

namespace purrwick::linux_platform {
namespace {

std::mutex g_displays_mutex;
std::set<Display*> g_displays;
XErrorHandler g_previous_handler = nullptr;
thread_local int t_errors = 0;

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
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

}  // namespace

void watch_x_errors(void* display) {
  static std::once_flag once;
  std::call_once(once, [] { g_previous_handler = XSetErrorHandler(on_x_error); });
  std::lock_guard lock(g_displays_mutex);
  g_displays.insert(static_cast<Display*>(display));
}

void forget_x_errors(void* display) {
  std::lock_guard lock(g_displays_mutex);
  g_displays.erase(static_cast<Display*>(display));
}

XErrorScope::XErrorScope() : start_(t_errors) {}
bool XErrorScope::failed() const { return t_errors != start_; }

GdkErrorTrap::GdkErrorTrap(void* display) {
  GdkDisplay* gdk = gdk_x11_lookup_xdisplay(static_cast<Display*>(display));
  if (!gdk) return;
  gdk_x11_display_error_trap_push(gdk);
  gdk_ = gdk;
}

GdkErrorTrap::~GdkErrorTrap() {
  if (gdk_) gdk_x11_display_error_trap_pop_ignored(static_cast<GdkDisplay*>(gdk_));
}

int GdkErrorTrap::pop() {
  if (!gdk_) return 0;
  const int code = gdk_x11_display_error_trap_pop(static_cast<GdkDisplay*>(gdk_));
  gdk_ = nullptr;
  return code;
}

std::string x_error_text(void* display, int code) {
  char text[256] = "";
  XGetErrorText(static_cast<Display*>(display), code, text, sizeof text);
  return std::string(text) + " (X error " + std::to_string(code) + ")";
}

}  // namespace purrwick::linux_platform
