/*
 * Catches the pointer with an unpainted X window and turns its events into HitInput calls, and
 * keeps a given set of windows stacked above the managed ones. Both classes borrow GDK's X
 * connection and receive events through filters that see the whole display, so each picks out its
 * own. X requests are sent without waiting for an answer, which is why GDK error traps surround
 * those that may fail. A hit-box that moves leaves the stacking to its restack callback when one
 * is set.
 */
#include "linux/x11_hitbox.h"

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

#include "linux/gtk_main.h"
#include "linux/x11_desktop.h"

namespace purrwick::linux_platform {
namespace {

constexpr const char* kOffMain = "the hit-box is the main thread's";

// X positions and sizes travel as 16-bit numbers.
int clamp_position(std::int32_t v) { return std::clamp<std::int32_t>(v, -32768, 32767); }
// The lower bound is 1 because X refuses a window without width or height: 0 becomes 1, and 40000
// becomes 32767.
unsigned clamp_size(std::int32_t v) { return static_cast<unsigned>(std::clamp<std::int32_t>(v, 1, 32767)); }

Display* x_display(void* d) { return static_cast<Display*>(d); }

// GDK did not create the hit-box window, so events the hit-box has taken stop here; the rest go on
// to GDK.
GdkFilterReturn hitbox_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  return static_cast<X11Hitbox*>(self)->handle_xevent(xevent) ? GDK_FILTER_REMOVE
                                                               : GDK_FILTER_CONTINUE;
}

GdkFilterReturn stacking_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  static_cast<X11Stacking*>(self)->handle_xevent(xevent);
  return GDK_FILTER_CONTINUE;
}

}  // namespace

Result<std::unique_ptr<X11Hitbox>> X11Hitbox::create(HitboxOptions options) {
  GdkDisplay* gdk = gdk_display_get_default();
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return fail("the hit-box window needs an X11 display");
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk);
  std::unique_ptr<X11Hitbox> box(new X11Hitbox(std::move(options)));
  box->display_ = dpy;

  gdk_x11_display_error_trap_push(gdk);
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
  // An InputOnly window has no pixels, so what lies under it stays visible; X demands that its
  // border width and depth, the two zeros below, are 0.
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
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the value
    // must not be a 32-bit integer. An alpha of 128 is sent as 0x80808080.
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&opacity), 1);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapRaised(dpy, win);
  }
  // Xlib picks the window id itself, so win is nonzero even when the server refuses the window.
  // The pop waits for the server, and only then are the errors of the requests above known.
  const int error = gdk_x11_display_error_trap_pop(gdk);
  if (!win || error) {
    if (win) XDestroyWindow(dpy, win);
    // The caller says what failed; this says why, in the server's words, once.
    if (error) return fail(x_error_text(dpy, error));
    return fail(std::string("the X server gave no window"));
  }
  box->window_ = win;
  // The null window makes the filter see events of windows unknown to GDK. It keeps a raw pointer
  // to the box, which the destructor has to withdraw.
  gdk_window_add_filter(nullptr, hitbox_filter, box.get());
  return box;
}

X11Hitbox::~X11Hitbox() {
  // The filter goes first, so that no event reaches a half-destroyed object. The display is GDK's
  // and stays open.
  gdk_window_remove_filter(nullptr, hitbox_filter, this);
  if (window_) XDestroyWindow(x_display(display_), window_);
  if (cursor_) XFreeCursor(x_display(display_), cursor_);
}

Status X11Hitbox::move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (!on_main_thread()) return fail(std::string(kOffMain));
  Display* dpy = x_display(display_);
  GdkDisplay* gdk = gdk_x11_lookup_xdisplay(dpy);
  if (gdk) gdk_x11_display_error_trap_push(gdk);
  XMoveResizeWindow(dpy, window_, clamp_position(x), clamp_position(y), clamp_size(width),
                    clamp_size(height));
  // With restack set, raising here as well would briefly lift the hit-box over windows that should
  // stay above it.
  if (!restack) XRaiseWindow(dpy, window_);
  XFlush(dpy);
  if (gdk) gdk_x11_display_error_trap_pop_ignored(gdk);
  if (restack) restack();
  // The listener gets the requested numbers, not the clamped ones.
  if (on_move) on_move(x, y, width, height);
  return {};
}

Status X11Hitbox::capture_pointer() {
  if (!on_main_thread()) return fail(std::string(kOffMain));
  Display* dpy = x_display(display_);
  // With owner_events False, pointer events are reported to the hit-box window wherever the
  // pointer is, so a drag that leaves the window still passes the window test in handle_xevent().
  // The grab fails while another client holds the pointer.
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

bool X11Hitbox::handle_xevent(const void* xevent) {
  const auto* e = static_cast<const XEvent*>(xevent);
  if (e->xany.window != window_) return false;
  // Without a listener the window's events are still consumed.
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
        // A press that completes a double cannot begin another: with a limit of 400 ms, presses at
        // 0, 200 and 350 ms give LeftDown, LeftDouble, LeftDown. Root coordinates are compared
        // because the window itself may move between two presses.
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

// ---- keeping the overlay on top ------------------------------------------------------------

unsigned long place_ours(const std::vector<unsigned long>& bottom_first,
                         const std::function<StackedWindow(unsigned long)>& describe,
                         const std::vector<unsigned long>& ours,
                         const std::vector<unsigned long>& over) {
  const auto holds = [](const std::vector<unsigned long>& list, unsigned long w) {
    return std::find(list.begin(), list.end(), w) != list.end();
  };
  // Walks down from the top and ends with the lowest window of `over` before the first other
  // managed window; 0 means ours go to the very top. With 5, 7, 9 from the bottom and 7, 9 in
  // `over`, the result is 7. With only 7 in `over`, window 9 stops the walk at once and the result
  // is 0.
  unsigned long below = 0;
  for (auto it = bottom_first.rbegin(); it != bottom_first.rend(); ++it) {
    if (holds(ours, *it)) continue;
    const StackedWindow w = describe(*it);
    // Menus, tooltips and unmapped windows neither cover ours nor are covered by them.
    if (!w.viewable || w.override_redirect) continue;
    if (!holds(over, *it)) break;
    below = *it;
  }
  return below;
}

namespace {

// The root's child that holds `w`: its frame under a reparenting window manager, else itself.
unsigned long root_child_of(Display* dpy, unsigned long root, unsigned long w) {
  // Climbs one parent a round: client 30 in frame 20 under the root gives 20. A vanished window,
  // the root itself or a chain deeper than 16 gives 0.
  for (int depth = 0; w && depth < 16; ++depth) {
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &r, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

StackedWindow describe(Display* dpy, unsigned long w) {
  // The window may vanish before this request, so callers need an error trap around it, as
  // raise_ours() has.
  XWindowAttributes attrs{};
  if (!w || !XGetWindowAttributes(dpy, w, &attrs)) return {};
  return {attrs.map_state == IsViewable, attrs.override_redirect != 0};
}

}  // namespace

X11Stacking::X11Stacking(std::function<std::vector<unsigned long>()> ours,
                         std::function<std::vector<unsigned long>()> over)
    : ours_(std::move(ours)), over_(std::move(over)) {
  GdkDisplay* gdk = gdk_display_get_default();
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return;
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk);
  display_ = dpy;
  root_ = DefaultRootWindow(dpy);
  XWindowAttributes attrs{};
  XGetWindowAttributes(dpy, root_, &attrs);
  // XSelectInput replaces this client's whole mask on the root, so GDK's own selection is read
  // first and kept. The added bit reports the mapping and restacking of the root's children.
  XSelectInput(dpy, root_, attrs.your_event_mask | SubstructureNotifyMask);
  gdk_window_add_filter(nullptr, stacking_filter, this);
}

X11Stacking::~X11Stacking() {
  if (display_)
    gdk_window_remove_filter(nullptr, stacking_filter, this);
}

void X11Stacking::raise_ours() {
  if (!display_) return;
  Display* dpy = x_display(display_);
  GdkDisplay* gdk = gdk_x11_lookup_xdisplay(dpy);
  if (gdk) gdk_x11_display_error_trap_push(gdk);
  std::vector<unsigned long> ours;
  for (unsigned long w : ours_())
    if (w) ours.push_back(w);
  // Only a shown window of the program's own can stand above ours; with none (nearly always)
  // ours simply go to the top, without reading the stacking.
  std::vector<unsigned long> over;
  // The root's stacking lists frames, not the clients inside them, so each window is replaced by
  // its frame before the comparison.
  for (unsigned long w : over_())
    if (describe(dpy, w).viewable)
      if (unsigned long frame = root_child_of(dpy, root_, w)) over.push_back(frame);
  // Stays 0 when the stacking cannot be read, and ours are then raised to the top.
  unsigned long below = 0;
  if (!over.empty()) {
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, root_, &r, &parent, &children, &count)) {
      const std::vector<unsigned long> bottom_first(children, children + count);
      if (children) XFree(children);
      below = place_ours(
          bottom_first, [dpy](unsigned long w) { return describe(dpy, w); }, ours, over);
    }
  }
  // Ours are override-redirect: restacking them sends no managed window's ConfigureNotify, so
  // this never sets off another round of itself.
  for (unsigned long w : ours) {
    if (below) {
      XWindowChanges changes{};
      changes.sibling = below;
      changes.stack_mode = Below;
      XConfigureWindow(dpy, w, CWSibling | CWStackMode, &changes);
    } else {
      XRaiseWindow(dpy, w);
    }
  }
  XFlush(dpy);
  if (gdk) gdk_x11_display_error_trap_pop_ignored(gdk);
}

void X11Stacking::handle_xevent(const void* xevent) {
  const auto* e = static_cast<const XEvent*>(xevent);
  // A managed window was mapped or restacked: ours go back above it. Changes of our own and
  // of other override-redirect windows (menus, tooltips) leave the stacking alone.
  const bool restacked = e->type == ConfigureNotify && e->xconfigure.event == root_ &&
                         !e->xconfigure.override_redirect;
  // The event field names the window the report was selected on; comparing it with the root drops
  // reports a window gets about itself.
  const bool mapped = e->type == MapNotify && e->xmap.event == root_ && !e->xmap.override_redirect;
  if (restacked || mapped) raise_ours();
}

}  // namespace purrwick::linux_platform
