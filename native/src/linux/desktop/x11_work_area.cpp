#include "linux/desktop/x11_work_area.h"

#include "linux/desktop/sway_ipc.h"
#include "linux/desktop/x11_properties.h"

#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace purrwick::linux_platform {

namespace {

// The four edges in a strut's order (left, right, top, bottom), each followed in the strut by
// the start and end (inclusive) of the stretch it covers. Right and bottom struts count from
// the screen's far edge; left and right ones stand upright, their stretch running along y.
struct StrutEdge {
  int index;
  bool from_far;
  bool upright;
  std::int32_t Rect::*side;
};
constexpr StrutEdge kStrutEdges[] = {{0, false, true, &Rect::left},
                                     {1, true, true, &Rect::right},
                                     {2, false, false, &Rect::top},
                                     {3, true, false, &Rect::bottom}};

// What this connection hears of a dock and of the window in front: the same for both, as a
// window's events are chosen once per connection.
constexpr long kWatchedWindowEvents = PropertyChangeMask | StructureNotifyMask;

// Sway tells no one when its bars take or give back room: under sway the follower asks again
// this often.
constexpr std::chrono::milliseconds kSwayRecheck{2000};

WorkArea to_work_area(const Rect& r) {
  return WorkArea{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

X11WorkArea::X11WorkArea(Display* display, Window root) : display_(display), root_(root) {
  const char* names[] = {
      "_NET_ACTIVE_WINDOW",   "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA",
      "_NET_CURRENT_DESKTOP", "_NET_FRAME_EXTENTS",       "_NET_WM_STRUT_PARTIAL",
      "_NET_WM_STRUT",        "_NET_WM_WINDOW_TYPE",      "_NET_WM_WINDOW_TYPE_DOCK",
      "_NET_WM_STATE",        "_NET_WM_STATE_FULLSCREEN"};
  std::array<Atom, std::size(names)> a{};
  XInternAtoms(display_, const_cast<char**>(names), static_cast<int>(std::size(names)), False,
               a.data());
  atoms_ = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]};
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  has_randr_ = XRRQueryExtension(display_, &event_base, &error_base) &&
               XRRQueryVersion(display_, &major, &minor) &&
               (major > 1 || (major == 1 && minor >= 5));
  randr_event_base_ = event_base;
}

std::optional<WorkArea> X11WorkArea::read() {
  std::optional<Rect> monitor = primary_monitor();
  if (!monitor) {
    if (auto area = current_workarea()) return to_work_area(*area);
    return std::nullopt;
  }
  // A full-screen window in front has the whole monitor, and the cat with it: the panels it
  // covers are out of sight.
  if (full_screen_in_front(*monitor)) return to_work_area(*monitor);
  Rect cut = *monitor;
  if (std::optional<Rect> area = current_workarea()) {
    cut = {std::max(area->left, monitor->left), std::max(area->top, monitor->top),
           std::min(area->right, monitor->right), std::min(area->bottom, monitor->bottom)};
  } else {
    // Window managers that keep no work area (tiling ones, XWayland's) still leave their
    // bars' struts standing: the monitor less what the docks on it reserve. Sway's own bars
    // reserve nothing on X11; sway says what room they leave.
    cut = less_struts(*monitor);
    if (std::optional<Rect> sway = sway_usable_area(*monitor)) {
      cut = {std::max(sway->left, cut.left), std::max(sway->top, cut.top),
             std::min(sway->right, cut.right), std::min(sway->bottom, cut.bottom)};
    }
  }
  if (cut.right > cut.left && cut.bottom > cut.top) return to_work_area(cut);
  return to_work_area(*monitor);
}

bool X11WorkArea::wait_for_change(std::chrono::milliseconds limit) {
  if (!following_) {
    // From now on this connection hears what can move the work area, and wakes for it.
    following_ = true;
    watching_root_ = false;  // selected again below with the root's wider mask
    if (has_randr_)
      XRRSelectInput(display_, root_,
                     RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    watch_active_window();
    // Whatever changed before the events were chosen is read once more now.
    take_events();
    return true;
  }
  if (under_sway()) limit = std::min(limit, kSwayRecheck);
  const auto end = std::chrono::steady_clock::now() + limit;
  const int fd = ConnectionNumber(display_);
  for (;;) {
    // Events already read from the connection are in Xlib's queue, out of poll's sight.
    if (take_events()) return true;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  }
}

std::optional<Rect> X11WorkArea::current_workarea() {
  auto areas = cardinals(display_, root_, atoms_.net_workarea, XA_CARDINAL);
  if (areas.size() < 4) return std::nullopt;
  unsigned long desktop = 0;
  if (auto current = window_property(display_, root_, atoms_.net_current_desktop, XA_CARDINAL)) {
    desktop = *current;
  }
  if ((desktop + 1) * 4 > areas.size()) desktop = 0;
  auto at = [&](size_t i) { return static_cast<std::int32_t>(static_cast<long>(areas[i])); };
  size_t base = desktop * 4;
  Rect r{at(base), at(base + 1), at(base) + at(base + 2), at(base + 1) + at(base + 3)};
  if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
  return r;
}

// Whether the active window is full screen and covers the monitor.
bool X11WorkArea::full_screen_in_front(const Rect& monitor) {
  if (!window_manager_running(display_, root_, atoms_.net_supporting_wm_check)) return false;
  auto active = window_property(display_, root_, atoms_.net_active_window);
  if (!active || *active == 0) return false;
  const auto w = static_cast<Window>(*active);
  auto states = cardinals(display_, w, atoms_.net_wm_state, XA_ATOM);
  if (std::find(states.begin(), states.end(), atoms_.net_wm_state_fullscreen) == states.end())
    return false;
  auto rect = window_rect_on_screen(display_, root_, w, atoms_.net_frame_extents);
  return rect && rect->left <= monitor.left && rect->top <= monitor.top &&
         rect->right >= monitor.right && rect->bottom >= monitor.bottom;
}

// The monitor less the struts of the mapped dock windows that reserve part of it. Struts
// count from the screen's edges; a partial strut names the stretch of the edge it covers.
Rect X11WorkArea::less_struts(const Rect& monitor) {
  take_events();
  if (struts_stale_) {
    struts_stale_ = false;
    struts_ = read_struts();
  }
  const int screen = DefaultScreen(display_);
  const long width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
  Rect r = monitor;
  for (const Strut& s : struts_) {
    for (const StrutEdge& e : kStrutEdges) {
      const long reserved = s.v[e.index];
      if (reserved <= 0) continue;
      // The stretch must meet the monitor along the edge, and the strut's line fall inside
      // the monitor across it, for the strut to cut anything.
      const long start = s.v[4 + 2 * e.index], end = s.v[5 + 2 * e.index];
      const long along0 = e.upright ? monitor.top : monitor.left;
      const long along1 = (e.upright ? monitor.bottom : monitor.right) - 1;
      const long across0 = e.upright ? monitor.left : monitor.top;
      const long across1 = e.upright ? monitor.right : monitor.bottom;
      const long line = e.from_far ? (e.upright ? width : height) - reserved : reserved;
      if (start > along1 || along0 > end || line <= across0 || line >= across1) continue;
      std::int32_t& side = r.*e.side;
      const auto cut = static_cast<std::int32_t>(line);
      side = e.from_far ? std::min(side, cut) : std::max(side, cut);
    }
  }
  return r;
}

// The struts of mapped dock windows: top-level windows and, under a window manager that
// frames its docks, the frames' children.
std::vector<X11WorkArea::Strut> X11WorkArea::read_struts() {
  const int screen = DefaultScreen(display_);
  const long width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
  std::vector<Strut> out;
  // A dock is watched from the moment it is seen: a bar may set or change its strut after it
  // mapped its window (i3bar makes a new window when its tray changes).
  auto take = [&](Window w) {
    auto types = cardinals(display_, w, atoms_.net_wm_window_type, XA_ATOM);
    if (std::find(types.begin(), types.end(), atoms_.net_wm_window_type_dock) == types.end())
      return false;
    watch_dock(w);
    auto partial = cardinals(display_, w, atoms_.net_wm_strut_partial, XA_CARDINAL, 12);
    auto plain = partial.size() == 12 ? partial
                                      : cardinals(display_, w, atoms_.net_wm_strut, XA_CARDINAL, 4);
    if (plain.size() < 4 || !viewable(display_, w)) return true;
    Strut s;
    for (size_t i = 0; i < 4; ++i) s.v[i] = static_cast<long>(plain[i]);
    if (plain.size() == 12) {
      for (size_t i = 4; i < 12; ++i) s.v[i] = static_cast<long>(plain[i]);
    } else {
      s.v = {s.v[0], s.v[1],     s.v[2], s.v[3],    0, height - 1,
             0,      height - 1, 0,      width - 1, 0, width - 1};
    }
    out.push_back(s);
    return true;
  };
  for (Window top : children_of(display_, root_)) {
    if (take(top)) continue;
    for (Window inner : children_of(display_, top)) take(inner);
  }
  return out;
}

// The struts are read again only after the windows changed: a window mapped, unmapped,
// destroyed or reparented, or a dock's strut rewritten. The root and each dock report those
// changes to this connection from the first reading on; the events are taken on every
// reading of the work area or the foreground, on the thread that owns the connection, so
// that they never pile up.
void X11WorkArea::watch_dock(Window w) {
  if (!docks_.insert(w).second) return;
  XErrorScope errors;
  XSelectInput(display_, w, kWatchedWindowEvents);
}

// Takes the events that came; true when one of them can have moved the work area. The
// follower's connection (wait_for_change) hears more of them than the others': the root's
// properties and size, the screen's monitors, and the window in front.
bool X11WorkArea::take_events() {
  if (!watching_root_) {
    watching_root_ = true;
    XSelectInput(display_, root_,
                 SubstructureNotifyMask |
                     (following_ ? PropertyChangeMask | StructureNotifyMask : NoEventMask));
  }
  bool changed = false;
  while (XPending(display_) > 0) {
    XEvent e{};
    XNextEvent(display_, &e);
    switch (e.type) {
      case MapNotify:
        if (!e.xmap.override_redirect) struts_stale_ = changed = true;
        break;
      case UnmapNotify:
      case ReparentNotify:
        struts_stale_ = changed = true;
        break;
      case DestroyNotify:
        docks_.erase(e.xdestroywindow.window);
        if (e.xdestroywindow.window == active_) active_ = None;
        struts_stale_ = changed = true;
        break;
      case ConfigureNotify:
        // The screen resized, or the window in front (a full-screen one covers the monitor
        // only once it has its size); the other windows' moves leave the work area alone.
        if (e.xconfigure.window == root_ || e.xconfigure.window == active_) changed = true;
        break;
      case PropertyNotify: {
        const Atom atom = e.xproperty.atom;
        if (atom == atoms_.net_wm_strut_partial || atom == atoms_.net_wm_strut ||
            atom == atoms_.net_wm_window_type) {
          struts_stale_ = changed = true;
        } else if (e.xproperty.window == root_) {
          if (atom == atoms_.net_active_window) watch_active_window();
          if (atom == atoms_.net_workarea || atom == atoms_.net_current_desktop ||
              atom == atoms_.net_active_window || atom == atoms_.net_supporting_wm_check)
            changed = true;
        } else if (e.xproperty.window == active_ && atom == atoms_.net_wm_state) {
          changed = true;
        }
        break;
      }
      default:
        if (has_randr_ && (e.type == randr_event_base_ + RRScreenChangeNotify ||
                           e.type == randr_event_base_ + RRNotify)) {
          XRRUpdateConfiguration(&e);
          changed = true;
        }
        break;
    }
  }
  return changed;
}

// The follower hears the window in front: whether it goes full screen, and its size. The one
// before is left to the events it had before (a dock's, or none).
void X11WorkArea::watch_active_window() {
  auto active = window_property(display_, root_, atoms_.net_active_window);
  const Window now = active ? static_cast<Window>(*active) : None;
  if (now == active_) return;
  XErrorScope errors;
  if (active_ != None && !docks_.count(active_)) XSelectInput(display_, active_, NoEventMask);
  active_ = now;
  if (active_ != None) XSelectInput(display_, active_, kWatchedWindowEvents);
}

// The primary monitor (else the first one) by RandR, else the whole screen.
std::optional<Rect> X11WorkArea::primary_monitor() {
  if (has_randr_) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display_, root_, True, &count);
    std::optional<Rect> chosen;
    for (int i = 0; monitors && i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      Rect r{m.x, m.y, m.x + m.width, m.y + m.height};
      if (m.width <= 0 || m.height <= 0) continue;
      if (m.primary) {
        chosen = r;
        break;
      }
      if (!chosen) chosen = r;
    }
    if (monitors) XRRFreeMonitors(monitors);
    if (chosen) return chosen;
  }
  int screen = DefaultScreen(display_);
  int width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
  if (width <= 0 || height <= 0) return std::nullopt;
  return Rect{0, 0, width, height};
}

}  // namespace purrwick::linux_platform
