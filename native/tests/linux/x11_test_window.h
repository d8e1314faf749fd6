// A plain X11 client for the platform tests: its own connection, one top-level window with a
// title and pid, and helpers to wait for what the window receives.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace purrwick::testing {

// Polls until the condition holds or the deadline passes; true when it held.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

inline bool window_manager_present() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool present = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &n, &after, &data) == Success &&
                 n == 1;
  if (data) XFree(data);
  XCloseDisplay(d);
  return present;
}

// Asks the window manager to bring a window to the front, as a pager would.
inline void activate_window(Display* display, ::Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &e);
  XSync(display, False);
}

class TestWindow {
 public:
  explicit TestWindow(const std::string& title, int x = 100, int y = 100, int width = 400,
                      int height = 300) {
    display = XOpenDisplay(nullptr);
    if (!display) std::abort();
    ::Window root = DefaultRootWindow(display);
    window = XCreateSimpleWindow(display, root, x, y, width, height, 0, 0, 0xffffff);
    XSelectInput(display, window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask |
                     FocusChangeMask);
    set_title(title);
    Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    long pid = getpid();
    XChangeProperty(display, window, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Atom del = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &del, 1);
    XSizeHints hints{};
    hints.flags = PPosition | USPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(display, window, &hints);
    XMapWindow(display, window);
    XSync(display, False);
  }
  ~TestWindow() {
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }

  void set_title(const std::string& title) {
    Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, net_name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XSync(display, False);
  }

  void activate() { activate_window(display, window); }

  // Takes back the window's WM_DELETE_WINDOW: a client that can only be closed by force.
  void drop_delete_window() {
    XSetWMProtocols(display, window, nullptr, 0);
    XSync(display, False);
  }

  // Waits for an event the predicate accepts; drains others.
  std::optional<XEvent> wait_event(const std::function<bool(const XEvent&)>& accept,
                                   std::chrono::milliseconds deadline =
                                       std::chrono::milliseconds(5000)) {
    std::optional<XEvent> found;
    eventually(
        [&] {
          while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (accept(e)) {
              found = e;
              return true;
            }
          }
          return false;
        },
        deadline);
    return found;
  }

  bool mapped() {
    XWindowAttributes a{};
    return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
  }

  Display* display = nullptr;
  ::Window window = None;
};

// A plain X client in a process of its own, for what must happen to the process and not only
// to the window: a window manager that kills a client ends its connection, and Xlib then ends
// the process. The window takes WM_DELETE_WINDOW or not, and claims a pid of its choice in
// _NET_WM_PID (its own by default), as a sandboxed program claims its pid inside the sandbox.
class ChildWindow {
 public:
  struct Options {
    std::string title;
    bool delete_window = true;
    std::optional<long> claimed_pid;
  };
  explicit ChildWindow(Options options) {
    int ready[2];
    if (pipe(ready) != 0) std::abort();
    pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      close(ready[0]);
      Display* d = XOpenDisplay(nullptr);
      if (!d) _exit(2);
      ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 150, 150, 400, 300, 0, 0, 0xffffff);
      XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                      XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(options.title.data()),
                      static_cast<int>(options.title.size()));
      long claimed = options.claimed_pid.value_or(static_cast<long>(getpid()));
      XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(&claimed), 1);
      if (options.delete_window) {
        Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(d, w, &del, 1);
      }
      XMapWindow(d, w);
      XSync(d, False);
      long id = static_cast<long>(w);
      if (write(ready[1], &id, sizeof id) != sizeof id) _exit(3);
      for (;;) {
        XEvent e;
        XNextEvent(d, &e);  // a killed connection ends the process here
      }
    }
    close(ready[1]);
    long id = 0;
    if (read(ready[0], &id, sizeof id) != sizeof id) id = 0;
    close(ready[0]);
    window = static_cast<::Window>(id);
  }
  ~ChildWindow() {
    if (alive()) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ChildWindow(const ChildWindow&) = delete;
  ChildWindow& operator=(const ChildWindow&) = delete;

  bool alive() {
    if (ended) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return !ended;
  }

  pid_t pid = -1;
  ::Window window = None;

 private:
  bool ended = false;
};

}  // namespace purrwick::testing
