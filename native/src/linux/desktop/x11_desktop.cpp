#include "linux/desktop/x11_desktop.h"

#include "linux/desktop/x11_errors.h"
#include "linux/system/proc_machine.h"
#include "text/unicode.h"
#include "util/c_handle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace purrwick::linux_platform {

namespace {

// Memory Xlib hands over, given back with XFree.
template <class T>
using XOwned = CHandle<T, XFree>;

// ---- text ---------------------------------------------------------------------------------

std::string latin1_to_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (unsigned char c : in) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// ---- the desktop --------------------------------------------------------------------------

// The window properties this layer reads, interned once per connection.
struct Atoms {
  Atom net_active_window;
  Atom net_supporting_wm_check;
  Atom net_wm_name;
  Atom net_wm_pid;
  Atom net_workarea;
  Atom net_current_desktop;
  Atom net_frame_extents;
  Atom net_close_window;
  Atom utf8_string;
  Atom wm_protocols;
  Atom wm_delete_window;
  Atom net_wm_strut_partial;
  Atom net_wm_strut;
  Atom net_wm_window_type;
  Atom net_wm_window_type_dock;
  Atom net_wm_state;
  Atom net_wm_state_fullscreen;
};

class X11Desktop final : public Desktop {
 public:
  X11Desktop() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    watch_x_errors(display_);
    root_ = DefaultRootWindow(display_);
    const char* names[] = {"_NET_ACTIVE_WINDOW",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_WM_NAME",
                           "_NET_WM_PID",
                           "_NET_WORKAREA",
                           "_NET_CURRENT_DESKTOP",
                           "_NET_FRAME_EXTENTS",
                           "_NET_CLOSE_WINDOW",
                           "UTF8_STRING",
                           "WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_STRUT_PARTIAL",
                           "_NET_WM_STRUT",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_DOCK",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_FULLSCREEN"};
    std::array<Atom, std::size(names)> atoms{};
    XInternAtoms(display_, const_cast<char**>(names), static_cast<int>(std::size(names)), False,
                 atoms.data());
    atoms_ = {atoms[0],  atoms[1],  atoms[2],  atoms[3],  atoms[4],  atoms[5],
              atoms[6],  atoms[7],  atoms[8],  atoms[9],  atoms[10], atoms[11],
              atoms[12], atoms[13], atoms[14], atoms[15], atoms[16]};
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    has_xtest_ = XTestQueryExtension(display_, &event_base, &error_base, &major, &minor);
    has_screensaver_ = XScreenSaverQueryExtension(display_, &event_base, &error_base);
    has_randr_ = XRRQueryExtension(display_, &event_base, &error_base) &&
                 XRRQueryVersion(display_, &major, &minor) &&
                 (major > 1 || (major == 1 && minor >= 5));
    randr_event_base_ = event_base;
    // Client ids (and with them the client's pid) came with version 1.2.
    has_xres_ = XResQueryExtension(display_, &event_base, &error_base) &&
                XResQueryVersion(display_, &major, &minor) &&
                (major > 1 || (major == 1 && minor >= 2));
  }

  ~X11Desktop() override {
    if (!display_) return;
    XCloseDisplay(display_);
    forget_x_errors(display_);
  }

  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  WindowId foreground_window() override {
    if (!display_) return 0;
    if (watching_root_) take_events();
    if (window_manager_running()) {
      auto active = window_property(root_, atoms_.net_active_window);
      return active ? static_cast<WindowId>(*active) : 0;
    }
    // Without a window manager the root properties may be stale leftovers pointing at recycled
    // windows: take the focus and climb to its top-level window.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root_) return 0;
    Window top = top_level_of(focus);
    return top == None ? 0 : static_cast<WindowId>(top);
  }

  std::string window_title(WindowId window) override {
    if (!display_ || window <= 0) return {};
    auto w = static_cast<Window>(window);
    if (auto name = property_bytes(w, atoms_.net_wm_name, atoms_.utf8_string)) return *name;
    XErrorScope errors;
    XTextProperty text{};
    const bool read = XGetWMName(display_, w, &text);
    const XOwned<unsigned char> value(text.value);
    if (!read || errors.failed() || !value) return {};
    std::string out;
    std::string_view raw(reinterpret_cast<const char*>(text.value), text.nitems);
    if (text.encoding == XA_STRING) {
      out = latin1_to_utf8(raw);
    } else if (text.encoding == atoms_.utf8_string) {
      out = std::string(raw);
    } else {
      char** list = nullptr;
      int count = 0;
      if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
        const CHandle<char*, XFreeStringList> owned(list);
        for (int i = 0; i < count; ++i) out += list[i];
      }
    }
    return out;
  }

  std::uint32_t window_pid(WindowId window) override {
    if (!display_ || window <= 0) return 0;
    // The X server knows which process made the window's connection. _NET_WM_PID is what the
    // client says of itself, and a sandboxed browser says its pid inside the sandbox there.
    if (auto pid = client_pid(static_cast<Window>(window))) return *pid;
    auto pid = window_property(static_cast<Window>(window), atoms_.net_wm_pid, XA_CARDINAL);
    return pid ? static_cast<std::uint32_t>(*pid) : 0;
  }

  std::string process_image_path(std::uint32_t pid) override {
    return pid == 0 ? std::string() : proc_image_path("/proc", pid);
  }

  std::optional<Rect> window_rect(WindowId window) override {
    if (!display_ || window <= 0) return std::nullopt;
    auto w = static_cast<Window>(window);
    XErrorScope errors;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, w, &attributes) || errors.failed()) return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display_, w, root_, 0, 0, &x, &y, &child) || errors.failed()) {
      return std::nullopt;
    }
    Rect rect{x, y, x + attributes.width, y + attributes.height};
    // The frame the window manager drew around it belongs to the window as the user sees it.
    auto extents = cardinals(w, atoms_.net_frame_extents, XA_CARDINAL);
    if (extents.size() == 4) {
      rect.left -= static_cast<std::int32_t>(extents[0]);
      rect.right += static_cast<std::int32_t>(extents[1]);
      rect.top -= static_cast<std::int32_t>(extents[2]);
      rect.bottom += static_cast<std::int32_t>(extents[3]);
    }
    return rect;
  }

  std::optional<WorkArea> work_area() override {
    if (!display_) return std::nullopt;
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
      // bars' struts standing: the monitor less what the docks on it reserve.
      cut = less_struts(*monitor);
    }
    if (cut.right > cut.left && cut.bottom > cut.top) return to_work_area(cut);
    return to_work_area(*monitor);
  }

  bool wait_for_work_area_change(std::chrono::milliseconds limit) override {
    if (!display_) return false;
    if (!following_) {
      // From now on this connection hears what can move the work area, and wakes for it.
      following_ = true;
      watching_root_ = false;  // selected again below with the root's wider mask
      if (has_randr_)
        XRRSelectInput(display_, root_, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                                            RROutputChangeNotifyMask);
      watch_active_window();
      // Whatever changed before the events were chosen is read once more now.
      take_events();
      return true;
    }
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

  std::optional<PixelPoint> cursor_position() override {
    if (!display_) return std::nullopt;
    Window root_return = None, child = None;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, root_, &root_return, &child, &root_x, &root_y, &win_x, &win_y,
                       &mask)) {
      return std::nullopt;  // the pointer is on another screen
    }
    return PixelPoint{root_x, root_y};
  }

  std::optional<std::uint64_t> input_idle_ms() override {
    if (!display_ || !has_screensaver_) return std::nullopt;
    const XOwned<XScreenSaverInfo> info(XScreenSaverAllocInfo());
    if (!info) return std::nullopt;
    if (!XScreenSaverQueryInfo(display_, root_, info.get())) return std::nullopt;
    return info->idle;
  }

  bool send_ctrl_w() override {
    if (!display_ || !has_xtest_) return false;
    KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    KeyCode w = XKeysymToKeycode(display_, XK_w);
    if (control == 0 || w == 0) return false;
    bool all = XTestFakeKeyEvent(display_, control, True, CurrentTime) &&
               XTestFakeKeyEvent(display_, w, True, CurrentTime) &&
               XTestFakeKeyEvent(display_, w, False, CurrentTime) &&
               XTestFakeKeyEvent(display_, control, False, CurrentTime);
    XErrorScope errors;
    XSync(display_, False);
    return all && !errors.failed();
  }

  bool click_at(PixelPoint point) override {
    if (!display_ || !has_xtest_) return false;
    bool all = XTestFakeMotionEvent(display_, -1, point.x, point.y, CurrentTime) &&
               XTestFakeButtonEvent(display_, Button1, True, CurrentTime) &&
               XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
    XErrorScope errors;
    XSync(display_, False);
    return all && !errors.failed();
  }

  bool accepts_close_request(WindowId window) override {
    if (!display_ || window <= 0) return false;
    return supports_delete_window(static_cast<Window>(window));
  }

  bool request_close(WindowId window) override {
    if (!display_ || window <= 0) return false;
    auto w = static_cast<Window>(window);
    // Asked for a client without WM_DELETE_WINDOW, a window manager kills it (every window of
    // its connection goes), and the bare road has nothing to send: never ask such a window.
    if (!supports_delete_window(w)) return false;
    XErrorScope errors;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    event.xclient.display = display_;
    if (window_manager_running()) {
      // Asking the window manager lets it apply its own close protocol (and its own patience
      // with a client that does not answer).
      event.xclient.window = w;
      event.xclient.message_type = atoms_.net_close_window;
      event.xclient.data.l[0] = CurrentTime;
      event.xclient.data.l[1] = 2;  // source: a pager or similar tool acting for the user
      XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask,
                 &event);
    } else {
      event.xclient.window = w;
      event.xclient.message_type = atoms_.wm_protocols;
      event.xclient.data.l[0] = static_cast<long>(atoms_.wm_delete_window);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display_, w, False, NoEventMask, &event);
    }
    XSync(display_, False);
    return !errors.failed();
  }

 private:
  // A window manager runs while the window named by the root's _NET_SUPPORTING_WM_CHECK exists
  // and names itself the same way.
  bool window_manager_running() {
    auto check = window_property(root_, atoms_.net_supporting_wm_check, XA_WINDOW);
    if (!check || *check == 0) return false;
    auto self = window_property(static_cast<Window>(*check), atoms_.net_supporting_wm_check,
                                XA_WINDOW);
    return self && *self == *check;
  }

  // The pid of the client that owns the window, from the X-Resource extension; none without the
  // extension or for a client the server cannot tell (a remote one).
  std::optional<std::uint32_t> client_pid(Window window) {
    if (!has_xres_) return std::nullopt;
    XErrorScope errors;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    std::optional<std::uint32_t> pid;
    if (XResQueryClientIds(display_, 1, &spec, &count, &values) == Success) {
      for (long i = 0; i < count && !pid; ++i) {
        const pid_t p = XResGetClientPid(&values[i]);
        if (p > 0) pid = static_cast<std::uint32_t>(p);
      }
      XResClientIdsDestroy(count, values);
    }
    XSync(display_, False);
    if (errors.failed()) return std::nullopt;
    return pid;
  }

  Window top_level_of(Window window) {
    for (int guard = 0; guard < 64; ++guard) {
      XErrorScope errors;
      Window root_return = None, parent = None;
      Window* children = nullptr;
      unsigned int count = 0;
      Status ok = XQueryTree(display_, window, &root_return, &parent, &children, &count);
      const XOwned<Window> owned(children);
      if (!ok || errors.failed()) return None;
      if (parent == root_ || parent == None) return window;
      window = parent;
    }
    return None;
  }

  bool supports_delete_window(Window w) {
    XErrorScope errors;
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    const bool read = XGetWMProtocols(display_, w, &protocols, &count);
    const XOwned<Atom> owned(protocols);
    if (read && !errors.failed()) {
      found = std::find(protocols, protocols + count, atoms_.wm_delete_window) != protocols + count;
    }
    return found;
  }

  // Reads a property of the given type and item format and hands its items to `take`; false
  // when the window or the property is missing or of another type.
  template <class Take>
  bool read_property(Window w, Atom property, Atom type, int format, long max_longs, Take take) {
    XErrorScope errors;
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display_, w, property, 0, max_longs, False, type,
                                    &actual_type, &actual_format, &items, &after, &data);
    const XOwned<unsigned char> owned(data);
    bool ok = status == Success && !errors.failed() && data && actual_type == type &&
              actual_format == format;
    if (ok) take(data, items);
    return ok;
  }

  // A text property's bytes; titles are capped at 64 KiB (16384 longs), longer ones are cut.
  std::optional<std::string> property_bytes(Window w, Atom property, Atom type) {
    std::string out;
    bool ok = read_property(w, property, type, 8, 16384, [&](unsigned char* data, unsigned long n) {
      out.assign(reinterpret_cast<const char*>(data), n);
    });
    if (!ok) return std::nullopt;
    return out;
  }

  // A property of 32-bit items (CARDINAL, WINDOW), each widened to unsigned long by Xlib.
  std::vector<unsigned long> cardinals(Window w, Atom property, Atom type, long max_items = 1024) {
    std::vector<unsigned long> out;
    read_property(w, property, type, 32, max_items, [&](unsigned char* data, unsigned long n) {
      auto* values = reinterpret_cast<unsigned long*>(data);
      out.assign(values, values + n);
    });
    return out;
  }

  std::optional<unsigned long> window_property(Window w, Atom property, Atom type = XA_WINDOW) {
    auto values = cardinals(w, property, type, 1);
    if (values.empty()) return std::nullopt;
    return values.front();
  }

  std::optional<Rect> current_workarea() {
    auto areas = cardinals(root_, atoms_.net_workarea, XA_CARDINAL);
    if (areas.size() < 4) return std::nullopt;
    unsigned long desktop = 0;
    if (auto current = window_property(root_, atoms_.net_current_desktop, XA_CARDINAL)) {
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
  bool full_screen_in_front(const Rect& monitor) {
    if (!window_manager_running()) return false;
    auto active = window_property(root_, atoms_.net_active_window);
    if (!active || *active == 0) return false;
    const auto w = static_cast<Window>(*active);
    auto states = cardinals(w, atoms_.net_wm_state, XA_ATOM);
    if (std::find(states.begin(), states.end(), atoms_.net_wm_state_fullscreen) == states.end())
      return false;
    auto rect = window_rect(static_cast<WindowId>(w));
    return rect && rect->left <= monitor.left && rect->top <= monitor.top &&
           rect->right >= monitor.right && rect->bottom >= monitor.bottom;
  }

  // The monitor less the struts of the mapped dock windows that reserve part of it. Struts
  // count from the screen's edges; a partial strut names the stretch of the edge it covers.
  Rect less_struts(const Rect& monitor) {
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

  struct Strut {
    std::array<long, 12> v{};
  };

  // The four edges in a strut's order (left, right, top, bottom), each followed in the strut by
  // the start and end (inclusive) of the stretch it covers. Right and bottom struts count from
  // the screen's far edge; left and right ones stand upright, their stretch running along y.
  struct StrutEdge {
    int index;
    bool from_far;
    bool upright;
    std::int32_t Rect::*side;
  };
  static constexpr StrutEdge kStrutEdges[] = {{0, false, true, &Rect::left},
                                              {1, true, true, &Rect::right},
                                              {2, false, false, &Rect::top},
                                              {3, true, false, &Rect::bottom}};

  // The struts of mapped dock windows: top-level windows and, under a window manager that
  // frames its docks, the frames' children.
  std::vector<Strut> read_struts() {
    const int screen = DefaultScreen(display_);
    const long width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
    std::vector<Strut> out;
    // A dock is watched from the moment it is seen: a bar may set or change its strut after it
    // mapped its window (i3bar makes a new window when its tray changes).
    auto take = [&](Window w) {
      auto types = cardinals(w, atoms_.net_wm_window_type, XA_ATOM);
      if (std::find(types.begin(), types.end(), atoms_.net_wm_window_type_dock) == types.end())
        return false;
      watch_dock(w);
      auto partial = cardinals(w, atoms_.net_wm_strut_partial, XA_CARDINAL, 12);
      auto plain = partial.size() == 12 ? partial : cardinals(w, atoms_.net_wm_strut, XA_CARDINAL, 4);
      if (plain.size() < 4 || !viewable(w)) return true;
      Strut s;
      for (size_t i = 0; i < 4; ++i) s.v[i] = static_cast<long>(plain[i]);
      if (plain.size() == 12) {
        for (size_t i = 4; i < 12; ++i) s.v[i] = static_cast<long>(plain[i]);
      } else {
        s.v = {s.v[0], s.v[1], s.v[2], s.v[3], 0, height - 1, 0, height - 1,
               0,      width - 1, 0,  width - 1};
      }
      out.push_back(s);
      return true;
    };
    for (Window top : children_of(root_)) {
      if (take(top)) continue;
      for (Window inner : children_of(top)) take(inner);
    }
    return out;
  }

  std::vector<Window> children_of(Window w) {
    XErrorScope errors;
    Window root_return = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    Status ok = XQueryTree(display_, w, &root_return, &parent, &children, &count);
    const XOwned<Window> owned(children);
    if (!ok || errors.failed() || !children) return {};
    return std::vector<Window>(children, children + count);
  }

  bool viewable(Window w) {
    XErrorScope errors;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, w, &attributes) && !errors.failed() &&
           attributes.map_state == IsViewable;
  }

  // The struts are read again only after the windows changed: a window mapped, unmapped,
  // destroyed or reparented, or a dock's strut rewritten. The root and each dock report those
  // changes to this connection from the first reading on; the events are taken on every
  // reading of the work area or the foreground, on the thread that owns the connection, so
  // that they never pile up.
  void watch_dock(Window w) {
    if (!docks_.insert(w).second) return;
    XErrorScope errors;
    XSelectInput(display_, w, kWatchedWindowEvents);
  }

  // Takes the events that came; true when one of them can have moved the work area. The
  // follower's connection (wait_for_work_area_change) hears more of them than the others': the
  // root's properties and size, the screen's monitors, and the window in front.
  bool take_events() {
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
  void watch_active_window() {
    auto active = window_property(root_, atoms_.net_active_window);
    const Window now = active ? static_cast<Window>(*active) : None;
    if (now == active_) return;
    XErrorScope errors;
    if (active_ != None && !docks_.count(active_)) XSelectInput(display_, active_, NoEventMask);
    active_ = now;
    if (active_ != None) XSelectInput(display_, active_, kWatchedWindowEvents);
  }

  // The primary monitor (else the first one) by RandR, else the whole screen.
  std::optional<Rect> primary_monitor() {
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

  static WorkArea to_work_area(const Rect& r) {
    return WorkArea{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }

  Display* display_ = nullptr;
  Window root_ = None;
  Atoms atoms_{};
  bool has_xtest_ = false;
  bool has_screensaver_ = false;
  bool has_randr_ = false;
  bool has_xres_ = false;
  std::vector<Strut> struts_;
  bool struts_stale_ = true;
  bool watching_root_ = false;
  std::set<Window> docks_;
  // What this connection hears of a dock and of the window in front: the same for both, as a
  // window's events are chosen once per connection.
  static constexpr long kWatchedWindowEvents = PropertyChangeMask | StructureNotifyMask;
  bool following_ = false;  // the follower waits on this connection
  Window active_ = None;    // the window in front whose events the follower hears
  int randr_event_base_ = 0;
};

}  // namespace

std::unique_ptr<Desktop> open_x11_desktop() { return std::make_unique<X11Desktop>(); }

}  // namespace purrwick::linux_platform
