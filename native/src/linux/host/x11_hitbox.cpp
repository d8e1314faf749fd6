/*
 * Makes an input-only X window and turns its raw X events into pointer reports for the owner.
 * Creation sets up the window, its key hold and a GDK filter; from then on the filter hands events
 * to the hit-box, which keeps its own and lets the others through to GTK. Left presses are
 * compared with the remembered previous one to tell a double click, which also starts the key
 * hold. Moving and grabbing refuse to run off the main thread.
 */
#include "linux/host/x11_hitbox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>
// Xlib's Status macro would shadow the program's own Status.
#undef Status

#include <algorithm>
#include <cstdlib>
#include <string>

#include "linux/host/gtk_main.h"
#include "util/diagnostics.h"
#include "linux/desktop/x11_errors.h"

namespace purrwick::linux_platform {
namespace {

constexpr const char* kOffMain = "the hit-box is the main thread's";

// X positions and sizes travel as 16-bit numbers.
int clamp_position(std::int32_t v) { return std::clamp<std::int32_t>(v, -32768, 32767); }
// X refuses a window with a zero side, so the floor is 1: 0 becomes 1, and 40000 becomes 32767.
unsigned clamp_size(std::int32_t v) {
  return static_cast<unsigned>(std::clamp<std::int32_t>(v, 1, 32767));
}

Display* x_display(void* d) { return static_cast<Display*>(d); }

// GDK keeps the bare pointer, so the destructor must remove the filter with the same function and
// pointer.
GdkFilterReturn hitbox_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  return static_cast<X11Hitbox*>(self)->handle_xevent(xevent) ? GDK_FILTER_REMOVE
                                                              : GDK_FILTER_CONTINUE;
}

}  // namespace

Result<std::unique_ptr<X11Hitbox>> X11Hitbox::create(HitboxOptions options) {
  GdkDisplay* gdk = gdk_display_get_default();
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return fail("the hit-box window needs an X11 display");
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk);
  std::unique_ptr<X11Hitbox> box(new X11Hitbox(std::move(options)));
  box->display_ = dpy;

  GdkErrorTrap trap(dpy);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  // A missing arrow cursor leaves the window with the parent's.
  box->cursor_ = XCreateFontCursor(dpy, XC_left_ptr);
  unsigned long mask = CWOverrideRedirect | CWEventMask;
  if (box->cursor_) {
    attrs.cursor = box->cursor_;
    mask |= CWCursor;
  }
  // The argument was moved into the box, so the options are read from there. An InputOnly window
  // must have depth and border width 0.
  const HitboxOptions& s = box->options_;
  ::Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), clamp_position(s.x),
                               clamp_position(s.y), clamp_size(s.width), clamp_size(s.height), 0, 0,
                               InputOnly, CopyFromParent, mask, &attrs);
  if (win) {
    // XClassHint wants writable strings, hence the copy; it serves as both instance and class
    // name.
    std::string res_class = s.window_class;
    XClassHint hint{res_class.data(), res_class.data()};
    XSetClassHint(dpy, win, &hint);
    XStoreName(dpy, win, s.title.c_str());
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(s.title.data()),
                    static_cast<int>(s.title.size()));
    // The alpha, as compositing managers read it (1 of 255 on every channel of the opacity).
    const unsigned long opacity = 0x01010101ul * s.alpha;
    // Xlib takes 32-bit property items as an array of longs, whatever a long's size, so the value
    // is an unsigned long. An alpha of 128 gives 0x80808080.
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&opacity), 1);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapRaised(dpy, win);
  }
  const int error = trap.pop();
  // Xlib picks the window id itself, before the server has answered, so a nonzero id alone proves
  // nothing; the trapped error has to be looked at too.
  if (!win || error) {
    if (win) XDestroyWindow(dpy, win);
    // The caller says what failed; this says why, in the server's words, once.
    if (error) return fail(x_error_text(dpy, error));
    return fail(std::string("the X server gave no window"));
  }
  // Set only after success: on the failure paths it is still 0, and the destructor doesn't destroy
  // the window a second time.
  box->window_ = win;
  // Made before the filter goes in, because handle_xevent uses it without a null check.
  box->key_hold_ = std::make_unique<X11KeyHold>(dpy, win);
  // A null window means GDK shows the filter every event it receives, so handle_xevent has to
  // compare window ids.
  gdk_window_add_filter(nullptr, hitbox_filter, box.get());
  return box;
}

X11Hitbox::~X11Hitbox() {
  // The key hold was built on this window, so it goes while the window still exists.
  key_hold_.reset();
  gdk_window_remove_filter(nullptr, hitbox_filter, this);
  if (window_) XDestroyWindow(x_display(display_), window_);
  if (cursor_) XFreeCursor(x_display(display_), cursor_);
}

Status X11Hitbox::move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (!on_main_thread()) return fail(std::string(kOffMain));
  Display* dpy = x_display(display_);
  {
    // The hit-box is ours, but the server may refuse a size; nothing is to be done about it.
    const GdkErrorTrap trap(dpy);
    XMoveResizeWindow(dpy, window_, clamp_position(x), clamp_position(y), clamp_size(width),
                      clamp_size(height));
    if (!restack) XRaiseWindow(dpy, window_);
    XFlush(dpy);
  }
  if (restack) restack();
  // The listener gets the numbers as asked for, before clamping, and after the stacking is
  // settled.
  if (on_move) on_move(x, y, width, height);
  return {};
}

Status X11Hitbox::capture_pointer() {
  if (!on_main_thread()) return fail(std::string(kOffMain));
  Display* dpy = x_display(display_);
  // With owner_events False, pointer events during the grab are reported against this window, even
  // outside its bounds, so they pass the window check in handle_xevent.
  const int r =
      XGrabPointer(dpy, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (r != GrabSuccess) return fail("the pointer could not be grabbed");
  return {};
}

void X11Hitbox::release_pointer() {
  if (!on_main_thread()) return;
  XUngrabPointer(x_display(display_), CurrentTime);
  // Without the flush the ungrab could sit in Xlib's buffer while the pointer stays held.
  XFlush(x_display(display_));
}

bool X11Hitbox::handle_xevent(const void* xevent) {
  const auto* e = static_cast<const XEvent*>(xevent);
  if (e->xany.window != window_) return false;
  if (e->type == KeyPress || e->type == KeyRelease) {
    key_hold_->take(e->xkey.keycode, e->type == KeyPress);
    return true;
  }
  // With no listener the event is still ours and is kept from GTK.
  if (!options_.on_input) return true;
  switch (e->type) {
    case MotionNotify:
      options_.on_input(HitInput::Move);
      break;
    case ButtonPress:
      if (e->xbutton.button == Button1) {
        // Read at each press, so a changed desktop setting counts from the next click.
        int time_ms = 400, distance = 5;
        g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time_ms,
                     "gtk-double-click-distance", &distance, nullptr);
        // A press that completed a double can't begin another. With 400 ms and presses in one spot
        // at 1000, 1200, 1350 and 1500, the reports are LeftDown, LeftDouble, LeftDown,
        // LeftDouble.
        const bool is_double =
            has_last_press_ && !last_was_double_ &&
            e->xbutton.time - last_press_time_ <= static_cast<unsigned long>(time_ms) &&
            std::abs(e->xbutton.x_root - last_press_x_) <= distance &&
            std::abs(e->xbutton.y_root - last_press_y_) <= distance;
        has_last_press_ = true;
        last_was_double_ = is_double;
        last_press_time_ = e->xbutton.time;
        last_press_x_ = e->xbutton.x_root;
        last_press_y_ = e->xbutton.y_root;
        // Started before the listener is told, so the hold is already asked for when the listener
        // reacts to the double click.
        if (is_double) key_hold_->start(e->xbutton.time);
        options_.on_input(is_double ? HitInput::LeftDouble : HitInput::LeftDown);
      } else if (e->xbutton.button == Button3) {
        options_.on_input(HitInput::RightDown);
      }
      break;
    case ButtonRelease:
      if (e->xbutton.button == Button1) {
        options_.on_input(HitInput::LeftUp);
      } else if (e->xbutton.button == Button3) {
        options_.on_input(HitInput::RightUp);
      }
      break;
    default:
      break;
  }
  // Other buttons, such as the wheel's, are swallowed without a report.
  return true;
}

}  // namespace purrwick::linux_platform
