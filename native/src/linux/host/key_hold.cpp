#include "linux/host/key_hold.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib's Status macro would shadow the program's own Status.
#undef Status

#include <algorithm>
#include <string>

#include "util/diagnostics.h"

namespace purrwick::linux_platform {
namespace {

// How long the keyboard is held after a double click at most, for a popup that takes long to
// come (its first showing loads its page), and how often the focus is looked at meanwhile.
constexpr long long kHoldKeysUs = 3'000'000;
constexpr unsigned kHoldPollMs = 10;
// How long the popup keeps the keys it was given for a page that never says its field has the
// focus (a field of another kind has it, say): they then go to the view all the same.
constexpr unsigned kPageReadyLimitMs = 1000;

Display* x_display(void* d) { return static_cast<Display*>(d); }

// The window manager's part. On the way to the popup some window managers (openbox, xfwm4)
// park the focus for a moment on a window of their own, or on none, and an X focus on another
// program's window means the user went there only once it has stayed a while. Everything the
// hold knows of window managers is here.
struct WindowManagerDetour {
  // How long the focus must stay on another program's window before the keys go there.
  static constexpr long long kSettledUs = 400'000;
  // No window has the focus, or the root has it: a window manager between two windows.
  static bool between_windows(::Window focus) { return focus == None || focus == PointerRoot; }
  static bool settled(long long since_us, long long now_us) {
    return now_us - since_us >= kSettledUs;
  }
};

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
// is sent, and learns that it has the focus only once the hold ends (the popup's page then
// learns it later still: PageKeyHold keeps the keys until then).
bool takes_keys(GtkWindow* w) {
  return w && gtk_widget_get_mapped(GTK_WIDGET(w)) && gtk_window_get_focus(w) != nullptr;
}

// An XCheckIfEvent predicate: a key event for the window that arg points to.
Bool key_event_for(Display*, XEvent* e, XPointer arg) {
  return (e->type == KeyPress || e->type == KeyRelease) &&
         e->xany.window == *reinterpret_cast<const unsigned long*>(arg);
}

}  // namespace

// ---- the X grab, from the double click to the popup's X focus ------------------------------

X11KeyHold::~X11KeyHold() {
  if (poll_source_) g_source_remove(poll_source_);
  if (holding_) XUngrabKeyboard(x_display(display_), CurrentTime);
}

void X11KeyHold::start(unsigned long time) {
  if (holding_) return;
  Display* dpy = x_display(display_);
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  // Already in one of this program's windows (the popup open, say), the keys go there as typed.
  if (takes_keys(own_window(focus))) return;
  if (XGrabKeyboard(dpy, grab_window_, False, GrabModeAsync, GrabModeAsync, time) != GrabSuccess)
    return;
  holding_ = true;
  focus_before_ = focus_seen_ = focus;
  started_us_ = focus_seen_since_us_ = g_get_monotonic_time();
  held_.clear();
  poll_source_ = g_timeout_add(kHoldPollMs, &X11KeyHold::poll, this);
}

void X11KeyHold::take(unsigned keycode, bool press) {
  if (holding_) held_.push_back({keycode, press});
}

bool X11KeyHold::over() {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x_display(display_), &focus, &revert);
  const long long now = g_get_monotonic_time();
  if (focus != focus_seen_) {
    focus_seen_ = focus;
    focus_seen_since_us_ = now;
  }
  if (now >= started_us_ + kHoldKeysUs) return true;
  if (focus == focus_before_ || focus == grab_window_ ||
      WindowManagerDetour::between_windows(focus))
    return false;
  if (GtkWindow* own = own_window(focus)) return takes_keys(own);
  return WindowManagerDetour::settled(focus_seen_since_us_, now);
}

int X11KeyHold::poll(void* self) {
  auto* hold = static_cast<X11KeyHold*>(self);
  if (!hold->over()) return G_SOURCE_CONTINUE;
  // No other client's request runs from the last read to the ungrab: a key typed in between
  // would reach the grab window after the read, its press handed on while the typist's own key
  // is still down on the same device (and so dropped by the server).
  Display* dpy = x_display(hold->display_);
  XGrabServer(dpy);
  // Not in the middle of a key: a press handed on without its release is lost to the window,
  // so the hold waits for the release of a key still down (up to a little past the deadline).
  hold->read_held();
  if (!hold->keys_down().empty() &&
      g_get_monotonic_time() < hold->started_us_ + kHoldKeysUs + WindowManagerDetour::kSettledUs) {
    XUngrabServer(dpy);
    XFlush(dpy);
    return G_SOURCE_CONTINUE;
  }
  hold->poll_source_ = 0;
  hold->let_go();
  XUngrabServer(dpy);
  XFlush(dpy);
  return G_SOURCE_REMOVE;
}

// The keys go on as they were typed, to whichever window has the focus now. A key still down
// when the keyboard is let go gets its release from the user's own hand.
void X11KeyHold::let_go() {
  if (!holding_) return;
  holding_ = false;
  Display* dpy = x_display(display_);
  // What was read so far (the poll read it all just now) goes on in the same breath as the
  // ungrab, so that keys typed from now on (which go straight to the focused window) come after.
  const std::size_t read = held_.size();
  XUngrabKeyboard(dpy, CurrentTime);
  hand_on(0);
  // Keys the server gave the grab window in the moment before it let go wait unread in the
  // queue once the server has taken the ungrab: they go on too.
  read_held();
  const std::size_t late = held_.size();
  // A key pressed as the hold ended has its release on its way to the focused window ahead
  // of its press: it is released here, after its press.
  for (unsigned keycode : keys_down()) held_.push_back({keycode, false});
  hand_on(read);
  if (diagnostics_on()) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    const long long held_us = g_get_monotonic_time() - started_us_;
    diagnose("hit-box", "the keyboard held after a double click goes on after " +
                            std::to_string(held_us / 1000) + " ms with " + std::to_string(read) +
                            " key events and " + std::to_string(late - read) +
                            " read as it let go, to " +
                            (own_window(focus)        ? "a window of this program"
                             : focus == focus_before_ ? "the window that had the focus"
                                                      : "another window"));
  }
  held_.clear();
}

// The held key events from `from` on, as they were typed, to whichever window has the focus.
void X11KeyHold::hand_on(std::size_t from) {
  Display* dpy = x_display(display_);
  for (std::size_t i = from; i < held_.size(); ++i)
    XTestFakeKeyEvent(dpy, held_[i].keycode, held_[i].press ? True : False, CurrentTime);
  XFlush(dpy);
}

void X11KeyHold::read_held() {
  Display* dpy = x_display(display_);
  XSync(dpy, False);
  XEvent ev;
  while (XCheckIfEvent(dpy, &ev, key_event_for, reinterpret_cast<XPointer>(&grab_window_)))
    held_.push_back({ev.xkey.keycode, ev.type == KeyPress});
}

std::vector<unsigned> X11KeyHold::keys_down() const {
  std::vector<unsigned> down;
  for (const Key& k : held_) {
    auto at = std::find(down.begin(), down.end(), k.keycode);
    if (k.press && at == down.end()) down.push_back(k.keycode);
    if (!k.press && at != down.end()) down.erase(at);
  }
  return down;
}

// ---- the popup's own keys, until its page knows it has the focus ---------------------------

PageKeyHold::PageKeyHold(GtkWidget* window) : window_(window) {
  // Ahead of the window's own handlers, which hand the key to the view.
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_key), this);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window, "unmap", G_CALLBACK(on_unmap), this);
}

PageKeyHold::~PageKeyHold() {
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
  drop_held();
}

void PageKeyHold::forget() {
  window_ = nullptr;
  drop_held();
}

void PageKeyHold::drop_held() {
  if (deadline_) g_source_remove(deadline_);
  deadline_ = 0;
  for (GdkEvent* e : held_) gdk_event_free(e);
  held_.clear();
}

int PageKeyHold::on_key(GtkWidget*, GdkEventKey* event, PageKeyHold* self) {
  if (self->ready_) return FALSE;
  self->held_.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  if (!self->deadline_) self->deadline_ = g_timeout_add(kPageReadyLimitMs, on_deadline, self);
  return TRUE;
}

int PageKeyHold::on_focus_out(GtkWidget*, GdkEvent*, PageKeyHold* self) {
  // Keys held for the page go to it before the page hears that the focus has gone.
  self->hand_on();
  self->ready_ = false;
  return FALSE;
}

void PageKeyHold::on_unmap(GtkWidget*, PageKeyHold* self) {
  self->drop_held();
  self->ready_ = false;
}

int PageKeyHold::on_deadline(void* self) {
  auto* hold = static_cast<PageKeyHold*>(self);
  hold->deadline_ = 0;
  diagnose("popup", "its page never said that its box has the focus: the keys held for it go on");
  hold->page_ready();
  return G_SOURCE_REMOVE;
}

void PageKeyHold::page_ready() {
  ready_ = true;
  hand_on();
}

// The held keys go to the window as if they came now, in the order they came; the window's
// own handling hands them to the focused view.
void PageKeyHold::hand_on() {
  if (deadline_) g_source_remove(deadline_);
  deadline_ = 0;
  std::vector<GdkEvent*> held;
  held.swap(held_);
  const bool was_ready = ready_;
  ready_ = true;
  for (GdkEvent* e : held) {
    if (window_) gtk_widget_event(window_, e);
    gdk_event_free(e);
  }
  ready_ = was_ready;
}

}  // namespace purrwick::linux_platform
