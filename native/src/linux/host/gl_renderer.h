// The GL that WebKit's web processes will render with, as found at start.
#pragma once

namespace purrwick::linux_platform {

// Whether it is a software rasteriser (or no GL can be had at all). Asks EGL without a window
// system for a context and reads its renderer's name; takes a few milliseconds.
bool gl_is_software();

}  // namespace purrwick::linux_platform
