// The work area on X11 and the follower that wakes when it may have moved: the primary monitor
// (by RandR) cut to the window manager's _NET_WORKAREA; where none is published (tiling window
// managers, XWayland's), the monitor less the docks' struts, and under sway the area sway leaves
// to windows (its bars are Wayland surfaces with no strut). A full-screen window in front has
// the whole monitor.
//
// It shares its owner's Xlib connection and thread (x11_desktop.cpp): the events it selects
// arrive on that connection, and every reading takes them so that they never pile up.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <vector>

#include "platform/desktop.h"

namespace purrwick::linux_platform {

class X11WorkArea {
 public:
  X11WorkArea(Display* display, Window root);
  X11WorkArea(const X11WorkArea&) = delete;
  X11WorkArea& operator=(const X11WorkArea&) = delete;

  std::optional<WorkArea> read();

  // The first call starts following and returns at once; later ones return when something
  // that can move the work area changed, or after `limit` (true), or false when the connection
  // broke. Under sway the wait is cut short, as sway's bars come and go without an X event.
  bool wait_for_change(std::chrono::milliseconds limit);

  // Takes the events that came since the last reading (the owner's other readings call it).
  void take_pending() {
    if (watching_root_) take_events();
  }

 private:
  struct Strut {
    std::array<long, 12> v{};
  };

  std::optional<Rect> current_workarea();
  bool full_screen_in_front(const Rect& monitor);
  Rect less_struts(const Rect& monitor);
  std::vector<Strut> read_struts();
  void watch_dock(Window w);
  bool take_events();
  void watch_active_window();
  std::optional<Rect> primary_monitor();

  struct Atoms {
    Atom net_active_window;
    Atom net_supporting_wm_check;
    Atom net_workarea;
    Atom net_current_desktop;
    Atom net_frame_extents;
    Atom net_wm_strut_partial;
    Atom net_wm_strut;
    Atom net_wm_window_type;
    Atom net_wm_window_type_dock;
    Atom net_wm_state;
    Atom net_wm_state_fullscreen;
  };

  Display* display_;
  Window root_;
  Atoms atoms_{};
  bool has_randr_ = false;
  int randr_event_base_ = 0;
  std::vector<Strut> struts_;
  bool struts_stale_ = true;
  bool watching_root_ = false;
  std::set<Window> docks_;
  bool following_ = false;  // the follower waits on this connection
  Window active_ = None;    // the window in front whose events the follower hears
};

}  // namespace purrwick::linux_platform
