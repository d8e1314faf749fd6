// The desktop on X11: EWMH properties for the foreground window, its title, process and frame,
// the work area of the current desktop on the primary monitor (x11_work_area.h), XScreenSaver
// for idle time and XTest for the few inputs the program injects.
//
// Every instance owns its own Xlib connection and must stay on the thread that uses it. Windows
// vanish between any two requests; the X errors that follow are absorbed (x11_errors.h) and
// turn into neutral answers (no window, empty text, none).
#pragma once

#include <memory>
#include <string>

#include "platform/desktop.h"

namespace purrwick::linux_platform {

// A desktop on $DISPLAY. When no display can be opened every read answers none and every action
// fails; nothing throws.
std::unique_ptr<Desktop> open_x11_desktop();

}  // namespace purrwick::linux_platform
