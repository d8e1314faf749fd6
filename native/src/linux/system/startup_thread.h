// A start-up thread with a stack of a chosen size, joined before the caller goes on.
#pragma once

#include <cstddef>
#include <functional>

namespace purrwick::linux_platform {

// Runs the work on a new thread with that stack size and waits for it; false when no such
// thread could be created (the work did not run).
bool run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace purrwick::linux_platform
