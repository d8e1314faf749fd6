// Settings for WebKit's processes that travel in the environment (its renderer, the software
// rasteriser, the C allocator): they are meant for the processes WebKit starts, not for the
// programs the user's links open, which get the environment the program was started with.
#pragma once

#include <string>
#include <vector>

namespace purrwick::linux_platform {

// Sets `name` for the processes started from here, unless it is already set (the user's own
// value wins); a variable set here is remembered so that user_environment() leaves it out.
void set_for_webkit(const char* name, const char* value);

// Main thread, at start, before the first web view exists (WebKit reads them once): the
// settings for WebKit's processes that suit this desktop. `composited`: a compositing manager
// runs; `software_gl`: the GL WebKit renders with is a software rasteriser.
void tune_webkit_environment(bool composited, bool software_gl);

// The environment as it was before set_for_webkit: "NAME=value" entries.
std::vector<std::string> user_environment();

}  // namespace purrwick::linux_platform
