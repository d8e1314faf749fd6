/*
 * Passes the caller's function by address through a C entry point to a pthread with its own stack
 * size.
 */
#include "linux/system/startup_thread.h"

#include <pthread.h>

#include "util/c_handle.h"
#include "util/diagnostics.h"

namespace purrwick::linux_platform {
namespace {

void* trampoline(void* data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (...) {
    // The work reports its own failures; nothing may cross the thread's edge.
    diagnose_caught("the start-up thread");
  }
  return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const CHandle<pthread_attr_t, pthread_attr_destroy> initialised(&attr);
  pthread_t thread{};
  // A size below PTHREAD_STACK_MIN is refused here, before any thread starts.
  if (pthread_attr_setstacksize(&attr, stack_bytes) != 0 ||
      pthread_create(&thread, &attr, trampoline, &work) != 0)
    return false;
  // The thread reads work from this frame, so returning before the join would leave its pointer
  // dangling.
  pthread_join(thread, nullptr);
  // Also true when the work threw, since trampoline catches it.
  return true;
}

}  // namespace purrwick::linux_platform
