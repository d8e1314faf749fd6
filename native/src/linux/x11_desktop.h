// The desktop on X11: EWMH properties for the foreground window, its title, process and frame,
// the work area of the current desktop on the primary monitor, XScreenSaver for idle time and
// XTest for the few inputs the program injects.
//
// Every instance owns its own Xlib connection and must stay on the thread that uses it. Windows
// vanish between any two requests; the X errors that follows are absorbed and turn into neutral
// answers (no window, empty text, none).
#pragma once

#include <memory>
#include <string>

#include "platform/desktop.h"

namespace purrwick::linux_platform {

// A desktop on $DISPLAY. When no display can be opened every read answers none and every action
// fails; nothing throws.
// The X server's own words for an error code, with the code: "BadMatch (invalid parameter
// attributes) (X error 8)". `display` is a Display*.
std::string x_error_text(void* display, int code);

std::unique_ptr<Desktop> open_x11_desktop();

// The name a browser's image has on this platform, mapped to the name the browser table knows
// (firefox-esr and firefox-bin are firefox, google-chrome is chrome, ...); any other name is
// returned as it is.
std::string canonical_browser_name(std::string name);

}  // namespace purrwick::linux_platform
