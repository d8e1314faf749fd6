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

// The environment as it was before set_for_webkit: "NAME=value" entries.
std::vector<std::string> user_environment();

}  // namespace purrwick::linux_platform
