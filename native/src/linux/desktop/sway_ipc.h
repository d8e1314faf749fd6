// Sway's IPC socket ($SWAYSOCK), for the one thing no window hint gets from sway: a floating
// X11 window where the program put it. Sway centres each floating window of XWayland on its
// output when it maps and again whenever the window asks to move; only its own "move" command
// places one elsewhere. And for the room sway's own bars take: swaybar is a Wayland surface
// with no X11 strut, and sway's XWayland publishes no work area.
#pragma once

#include <optional>

#include "platform/geometry.h"

namespace purrwick::linux_platform {

// Whether the program runs under sway (its IPC socket is named in the environment).
bool under_sway();

// Asks sway to move the floating X11 window `xid` so that its top-left corner stands at
// (x, y) of the X screen. False without sway, when the socket cannot be reached in time, or
// when sway refuses (no such window, one that is not floating).
bool sway_move_window(unsigned long xid, int x, int y);

// The part of `monitor` (X screen coordinates) that sway leaves to windows: the visible
// workspace's area on it, without the bars. None without sway or when sway cannot be asked.
std::optional<Rect> sway_usable_area(const Rect& monitor);

}  // namespace purrwick::linux_platform
