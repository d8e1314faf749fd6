#include "linux/host/x11_hitbox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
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

// How long the keyboard is held after a double click at most, for a popup that takes long to
// come (its first showing loads its page); how long the focus must stay on another program's
// window before the keys go there (on the way to the popup the window manager may park the
// focus on a window of its own for a moment); and how often the focus is looked at meanwhile.
constexpr long long kHoldKeysUs = 3'000'000;
constexpr long long kSettledUs = 400'000;
constexpr unsigned kHoldPollMs = 10;

// X positions and sizes travel as 16-bit numbers.
int clamp_position(std::int32_t v) { return std::clamp<std::int32_t>(v, -32768, 32767); }
unsigned clamp_size(std::int32_t v) { return static_cast<unsigned>(std::clamp<std::int32_t>(v, 1, 32767)); }

Display* x_display(void* d) { return static_cast<Display*>(d); }

GdkFilterReturn hitbox_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  return static_cast<X11Hitbox*>(self)->handle_xevent(xevent) ? GDK_FILTER_REMOVE
                                                               : GDK_FILTER_CONTINUE;
}

// The GTK window of this program that the X window belongs to, if any.
GtkWindow* own_window(::Window xid) {
  if (xid == None || xid == PointerRoot) return nullptr;
  GdkWindow* gdk = gdk_x11_window_lookup_for_display(gdk_display_get_default(), xid);
  if (!gdk) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(gdk), &widget);
  return widget && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// One of this program's windows, on screen with a widget to take the keys. Whether GTK counts
// it as focused does not matter: while the keyboard is held GDK sets aside the focus events it
// is sent, and learns that it has the focus only once the hold ends.
bool takes_keys(GtkWindow* w) {
  return w && gtk_widget_get_mapped(GTK_WIDGET(w)) && gtk_window_get_focus(w) != nullptr;
}

// An XCheckIfEvent predicate: a key event for the window that arg points to.
Bool key_event_for(Display*, XEvent* e, XPointer arg) {
  return (e->type == KeyPress || e->type == KeyRelease) &&
         e->xany.window == *reinterpret_cast<const unsigned long*>(arg);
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
  const HitboxOptions& s = box->options_;
  ::Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), clamp_position(s.x),
                               clamp_position(s.y), clamp_size(s.width), clamp_size(s.height), 0,
                               0, InputOnly, CopyFromParent, mask, &attrs);
  if (win) {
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
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&opacity), 1);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapRaised(dpy, win);
  }
  const int error = trap.pop();
  if (!win || error) {
    if (win) XDestroyWindow(dpy, win);
    // The caller says what failed; this says why, in the server's words, once.
    if (error) return fail(x_error_text(dpy, error));
    return fail(std::string("the X server gave no window"));
  }
  box->window_ = win;
  gdk_window_add_filter(nullptr, hitbox_filter, box.get());
  return box;
}

X11Hitbox::~X11Hitbox() {
  if (poll_source_) g_source_remove(poll_source_);
  if (holding_keys_) XUngrabKeyboard(x_display(display_), CurrentTime);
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
  if (on_move) on_move(x, y, width, height);
  return {};
}

Status X11Hitbox::capture_pointer() {
  if (!on_main_thread()) return fail(std::string(kOffMain));
  Display* dpy = x_display(display_);
  const int r = XGrabPointer(dpy, window_, False,
                             ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (r != GrabSuccess) return fail("the pointer could not be grabbed");
  return {};
}

void X11Hitbox::release_pointer() {
  if (!on_main_thread()) return;
  XUngrabPointer(x_display(display_), CurrentTime);
  XFlush(x_display(display_));
}

void X11Hitbox::hold_keys(unsigned long time) {
  if (holding_keys_) return;
  Display* dpy = x_display(display_);
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  // Already in one of this program's windows (the popup open, say), the keys go there as typed.
  if (takes_keys(own_window(focus))) return;
  if (XGrabKeyboard(dpy, window_, False, GrabModeAsync, GrabModeAsync, time) != GrabSuccess) {
    return;
  }
  holding_keys_ = true;
  focus_before_ = focus_seen_ = focus;
  const long long now = g_get_monotonic_time();
  focus_seen_since_us_ = now;
  hold_until_us_ = now + kHoldKeysUs;
  held_keys_.clear();
  poll_source_ = g_timeout_add(kHoldPollMs, &X11Hitbox::poll_keys, this);
}

bool X11Hitbox::hold_over() {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x_display(display_), &focus, &revert);
  const long long now = g_get_monotonic_time();
  if (focus != focus_seen_) {
    focus_seen_ = focus;
    focus_seen_since_us_ = now;
  }
  if (now >= hold_until_us_) return true;
  if (focus == focus_before_ || focus == None || focus == PointerRoot || focus == window_) {
    return false;
  }
  GtkWindow* own = own_window(focus);
  if (own) return takes_keys(own);
  return now - focus_seen_since_us_ >= kSettledUs;
}

int X11Hitbox::poll_keys(void* self) {
  auto* box = static_cast<X11Hitbox*>(self);
  if (!box->hold_over()) return G_SOURCE_CONTINUE;
  // No other client's request runs from the last read to the ungrab: a key typed in between
  // would reach the hit-box after the read, its press handed on while the typist's own key is
  // still down on the same device (and so dropped by the server).
  Display* dpy = x_display(box->display_);
  XGrabServer(dpy);
  // Not in the middle of a key: a press handed on without its release is lost to the window,
  // so the hold waits for the release of a key still down (up to a little past the deadline).
  box->read_held_keys();
  if (!box->keys_down().empty() &&
      g_get_monotonic_time() < box->hold_until_us_ + kSettledUs) {
    XUngrabServer(dpy);
    XFlush(dpy);
    return G_SOURCE_CONTINUE;
  }
  box->poll_source_ = 0;
  box->let_go_keys();
  XUngrabServer(dpy);
  XFlush(dpy);
  return G_SOURCE_REMOVE;
}

// The keys go on as they were typed, to whichever window has the focus now. A key still down
// when the keyboard is let go gets its release from the user's own hand.
void X11Hitbox::let_go_keys() {
  if (!holding_keys_) return;
  holding_keys_ = false;
  Display* dpy = x_display(display_);
  // What was read so far (the poll read it all just now) goes on in the same breath as the
  // ungrab, so that keys typed from now on (which go straight to the focused window) come after.
  const std::size_t read = held_keys_.size();
  XUngrabKeyboard(dpy, CurrentTime);
  hand_on(0);
  // Keys the server gave the hit-box in the moment before it let go wait unread in the queue
  // once the server has taken the ungrab: they go on too.
  read_held_keys();
  const std::size_t late = held_keys_.size();
  // A key pressed as the hold ended has its release on its way to the focused window ahead
  // of its press: it is released here, after its press.
  for (unsigned keycode : keys_down()) held_keys_.push_back({keycode, false});
  hand_on(read);
  if (diagnostics_on()) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    const long long held_us = g_get_monotonic_time() - (hold_until_us_ - kHoldKeysUs);
    diagnose("hit-box", "the keyboard held after a double click goes on after " +
                            std::to_string(held_us / 1000) + " ms with " + std::to_string(read) +
                            " key events and " + std::to_string(late - read) +
                            " read as it let go, to " +
                            (own_window(focus) ? "a window of this program"
                             : focus == focus_before_ ? "the window that had the focus"
                                                      : "another window"));
  }
  held_keys_.clear();
}

// The held key events from `from` on, as they were typed, to whichever window has the focus.
void X11Hitbox::hand_on(std::size_t from) {
  Display* dpy = x_display(display_);
  for (std::size_t i = from; i < held_keys_.size(); ++i) {
    XTestFakeKeyEvent(dpy, held_keys_[i].keycode, held_keys_[i].press ? True : False, CurrentTime);
  }
  XFlush(dpy);
}

void X11Hitbox::read_held_keys() {
  Display* dpy = x_display(display_);
  XSync(dpy, False);
  XEvent ev;
  while (XCheckIfEvent(dpy, &ev, key_event_for, reinterpret_cast<XPointer>(&window_))) {
    held_keys_.push_back({ev.xkey.keycode, ev.type == KeyPress});
  }
}

std::vector<unsigned> X11Hitbox::keys_down() const {
  std::vector<unsigned> down;
  for (const Key& k : held_keys_) {
    auto at = std::find(down.begin(), down.end(), k.keycode);
    if (k.press && at == down.end()) down.push_back(k.keycode);
    if (!k.press && at != down.end()) down.erase(at);
  }
  return down;
}

bool X11Hitbox::handle_xevent(const void* xevent) {
  const auto* e = static_cast<const XEvent*>(xevent);
  if (e->xany.window != window_) return false;
  if (e->type == KeyPress || e->type == KeyRelease) {
    if (holding_keys_) held_keys_.push_back({e->xkey.keycode, e->type == KeyPress});
    return true;
  }
  if (!options_.on_input) return true;
  switch (e->type) {
    case MotionNotify:
      options_.on_input(HitInput::Move);
      break;
    case ButtonPress:
      if (e->xbutton.button == Button1) {
        int time_ms = 400, distance = 5;
        g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time_ms,
                     "gtk-double-click-distance", &distance, nullptr);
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
        if (is_double) hold_keys(e->xbutton.time);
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
  return true;
}

}  // namespace purrwick::linux_platform
