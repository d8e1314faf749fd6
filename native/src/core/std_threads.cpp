/*
 * Runs each body on its own detached thread and returns a failed thread creation as an error.
 */
#include "core/std_threads.h"

#include <string>
#include <system_error>
#include <thread>

namespace purrwick {
namespace {

Status start(std::function<void()> body) {
  try {
    // The catch covers creation only: an exception that escapes the body ends the process.
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return fail(std::string(e.what()));
  }
  return {};
}

}  // namespace

Status StdThreads::start_long_lived(std::function<void()> body) { return start(std::move(body)); }
Status StdThreads::start_short_lived(std::function<void()> work) { return start(std::move(work)); }

}  // namespace purrwick
