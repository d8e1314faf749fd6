#include "linux/desktop/x11_desktop.h"

#include "linux/desktop/x11_errors.h"
#include "linux/desktop/x11_properties.h"
#include "linux/desktop/x11_work_area.h"
#include "linux/system/proc_machine.h"
#include "text/unicode.h"
#include "util/c_handle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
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
  Atom net_frame_extents;
  Atom net_close_window;
  Atom utf8_string;
  Atom wm_protocols;
  Atom wm_delete_window;
};

class X11Desktop final : public Desktop {
 public:
  X11Desktop() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    watch_x_errors(display_);
    root_ = DefaultRootWindow(display_);
    const char* names[] = {
        "_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "_NET_WM_PID",
        "_NET_FRAME_EXTENTS", "_NET_CLOSE_WINDOW",        "UTF8_STRING",  "WM_PROTOCOLS",
        "WM_DELETE_WINDOW"};
    std::array<Atom, std::size(names)> atoms{};
    XInternAtoms(display_, const_cast<char**>(names), static_cast<int>(std::size(names)), False,
                 atoms.data());
    atoms_ = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],
              atoms[5], atoms[6], atoms[7], atoms[8]};
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    has_xtest_ = XTestQueryExtension(display_, &event_base, &error_base, &major, &minor);
    has_screensaver_ = XScreenSaverQueryExtension(display_, &event_base, &error_base);
    // Client ids (and with them the client's pid) came with version 1.2.
    has_xres_ = XResQueryExtension(display_, &event_base, &error_base) &&
                XResQueryVersion(display_, &major, &minor) &&
                (major > 1 || (major == 1 && minor >= 2));
    work_area_ = std::make_unique<X11WorkArea>(display_, root_);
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
    work_area_->take_pending();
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
    return window_rect_on_screen(display_, root_, static_cast<Window>(window),
                                 atoms_.net_frame_extents);
  }

  std::optional<WorkArea> work_area() override {
    if (!display_) return std::nullopt;
    return work_area_->read();
  }

  bool wait_for_work_area_change(std::chrono::milliseconds limit) override {
    if (!display_) return false;
    return work_area_->wait_for_change(limit);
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

  InputResult send_ctrl_w(WindowId window) override {
    if (!display_ || !has_xtest_) return InputResult::Failed;
    KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    KeyCode w = XKeysymToKeycode(display_, XK_w);
    if (control == 0 || w == 0) return InputResult::Failed;
    return while_in_front(window, std::nullopt, [&] {
      return XTestFakeKeyEvent(display_, control, True, CurrentTime) &&
             XTestFakeKeyEvent(display_, w, True, CurrentTime) &&
             XTestFakeKeyEvent(display_, w, False, CurrentTime) &&
             XTestFakeKeyEvent(display_, control, False, CurrentTime);
    });
  }

  InputResult click_at(PixelPoint point, WindowId window) override {
    if (!display_ || !has_xtest_) return InputResult::Failed;
    return while_in_front(window, point, [&] {
      return XTestFakeMotionEvent(display_, -1, point.x, point.y, CurrentTime) &&
             XTestFakeButtonEvent(display_, Button1, True, CurrentTime) &&
             XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
    });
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
      XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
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
  // Sends an input only while the window is in front (and, for a point, the point is on it),
  // with the server grabbed from the check to the input: no other client (the window manager
  // switching windows on the user's click or keystroke) is served in between, so the input
  // lands where the check found the window. The grab ends at once after the input is sent.
  template <typename Send>
  InputResult while_in_front(WindowId window, std::optional<PixelPoint> point, Send send) {
    XGrabServer(display_);
    InputResult result = InputResult::NotInFront;
    bool in_front = foreground_window() == window;
    if (in_front && point) {
      auto rect = window_rect(window);
      in_front = rect && contains(*rect, *point);
    }
    if (in_front) {
      XErrorScope errors;
      const bool all = send();
      XSync(display_, False);
      result = all && !errors.failed() ? InputResult::Sent : InputResult::Failed;
    }
    XUngrabServer(display_);
    XSync(display_, False);
    return result;
  }

  bool window_manager_running() {
    return linux_platform::window_manager_running(display_, root_, atoms_.net_supporting_wm_check);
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

  std::optional<std::string> property_bytes(Window w, Atom property, Atom type) {
    return linux_platform::property_bytes(display_, w, property, type);
  }
  std::vector<unsigned long> cardinals(Window w, Atom property, Atom type, long max_items = 1024) {
    return linux_platform::cardinals(display_, w, property, type, max_items);
  }
  std::optional<unsigned long> window_property(Window w, Atom property, Atom type = XA_WINDOW) {
    return linux_platform::window_property(display_, w, property, type);
  }

  Display* display_ = nullptr;
  Window root_ = None;
  Atoms atoms_{};
  bool has_xtest_ = false;
  bool has_screensaver_ = false;
  bool has_xres_ = false;
  std::unique_ptr<X11WorkArea> work_area_;
};

}  // namespace

std::unique_ptr<Desktop> open_x11_desktop() { return std::make_unique<X11Desktop>(); }

}  // namespace purrwick::linux_platform
