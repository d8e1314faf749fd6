// Reading window properties and the window tree over one Xlib connection, shared by the desktop
// reader and its work-area follower. A window may vanish between any two requests: the X errors
// that follow are absorbed and read as a missing property or window.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "linux/desktop/x11_errors.h"
#include "platform/geometry.h"
#include "util/c_handle.h"

namespace purrwick::linux_platform {

// Memory Xlib hands over, given back with XFree.
template <class T>
using XOwned = CHandle<T, XFree>;

// Reads a property of the given type and item format and hands its items to `take`; false
// when the window or the property is missing or of another type.
template <class Take>
bool read_property(Display* display, Window w, Atom property, Atom type, int format, long max_longs,
                   Take take) {
  XErrorScope errors;
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, w, property, 0, max_longs, False, type, &actual_type,
                                  &actual_format, &items, &after, &data);
  const XOwned<unsigned char> owned(data);
  bool ok = status == Success && !errors.failed() && data && actual_type == type &&
            actual_format == format;
  if (ok) take(data, items);
  return ok;
}

// A text property's bytes; titles are capped at 64 KiB (16384 longs), longer ones are cut.
std::optional<std::string> property_bytes(Display* display, Window w, Atom property, Atom type);

// A property of 32-bit items (CARDINAL, WINDOW), each widened to unsigned long by Xlib.
std::vector<unsigned long> cardinals(Display* display, Window w, Atom property, Atom type,
                                     long max_items = 1024);

// The first item of such a property.
std::optional<unsigned long> window_property(Display* display, Window w, Atom property,
                                             Atom type = XA_WINDOW);

// A window manager runs while the window named by the root's _NET_SUPPORTING_WM_CHECK exists
// and names itself the same way.
bool window_manager_running(Display* display, Window root, Atom supporting_wm_check);

// The window's place on the screen with the frame the window manager drew around it
// (`frame_extents` is _NET_FRAME_EXTENTS): that belongs to the window as the user sees it.
std::optional<Rect> window_rect_on_screen(Display* display, Window root, Window w,
                                          Atom frame_extents);

std::vector<Window> children_of(Display* display, Window w);

bool viewable(Display* display, Window w);

}  // namespace purrwick::linux_platform
