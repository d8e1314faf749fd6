#include "linux/host/overlay/x11_stacking.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "linux/desktop/x11_errors.h"
#include "util/c_handle.h"

namespace purrwick::linux_platform {
namespace {

// What XQueryTree lists, given back with XFree.
using XChildren = CHandle<::Window, XFree>;

GdkFilterReturn stacking_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  static_cast<X11Stacking*>(self)->handle_xevent(xevent);
  return GDK_FILTER_CONTINUE;
}

}  // namespace

unsigned long place_ours(const std::vector<unsigned long>& bottom_first,
                         const std::function<StackedWindow(unsigned long)>& describe,
                         const std::vector<unsigned long>& ours,
                         const std::vector<unsigned long>& over) {
  const auto holds = [](const std::vector<unsigned long>& list, unsigned long w) {
    return std::find(list.begin(), list.end(), w) != list.end();
  };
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
  for (int depth = 0; w && depth < 16; ++depth) {
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &r, &parent, &children, &count)) return 0;
    const XChildren owned(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

StackedWindow describe(Display* dpy, unsigned long w) {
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
  XSelectInput(dpy, root_, attrs.your_event_mask | SubstructureNotifyMask);
  gdk_window_add_filter(nullptr, stacking_filter, this);
}

X11Stacking::~X11Stacking() {
  if (display_)
    gdk_window_remove_filter(nullptr, stacking_filter, this);
}

void X11Stacking::raise_ours() {
  if (!display_) return;
  auto* dpy = static_cast<Display*>(display_);
  // The windows may go at any moment; their errors are ignored.
  const GdkErrorTrap trap(dpy);
  std::vector<unsigned long> ours;
  for (unsigned long w : ours_())
    if (w) ours.push_back(w);
  // Only a shown window of the program's own can stand above ours; with none (nearly always)
  // ours simply go to the top, without reading the stacking.
  std::vector<unsigned long> over;
  for (unsigned long w : over_())
    if (describe(dpy, w).viewable)
      if (unsigned long frame = root_child_of(dpy, root_, w)) over.push_back(frame);
  unsigned long below = 0;
  if (!over.empty()) {
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, root_, &r, &parent, &children, &count)) {
      const XChildren owned(children);
      const std::vector<unsigned long> bottom_first(children, children + count);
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
}

void X11Stacking::handle_xevent(const void* xevent) {
  const auto* e = static_cast<const XEvent*>(xevent);
  // A managed window was mapped or restacked: ours go back above it. Changes of our own and
  // of other override-redirect windows (menus, tooltips) leave the stacking alone.
  const bool restacked = e->type == ConfigureNotify && e->xconfigure.event == root_ &&
                         !e->xconfigure.override_redirect;
  const bool mapped = e->type == MapNotify && e->xmap.event == root_ && !e->xmap.override_redirect;
  if (restacked || mapped) raise_ours();
}

}  // namespace purrwick::linux_platform
