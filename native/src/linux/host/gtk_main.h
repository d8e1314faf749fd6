// The GLib main loop as the rest of the platform layer reaches it: posting work to the main
// thread from any thread, and calling there and waiting for the answer.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "util/result.h"

namespace purrwick::linux_platform {

// Records the calling thread as the main thread and marks the loop as accepting work.
void adopt_main_thread();
// From here on posted work is refused (the loop has ended).
void close_main_loop();
bool on_main_thread();
bool main_loop_open();

// Queues work for the main loop; false when the loop has ended. Any thread.
bool post_to_main_loop(std::function<void()> work);

// Runs fn on the main thread and returns its result: directly when called there, else posted
// and waited for (an error when the loop is gone or does not answer in time).
template <class T>
Result<T> call_on_main(std::function<Result<T>()> fn) {
  if (on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  if (!post_to_main_loop([promise, fn = std::move(fn)] { promise->set_value(fn()); }))
    return fail("the main loop has ended");
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return fail("the main loop did not answer");
  return future.get();
}

// The same for work without a value.
inline Status call_on_main_status(std::function<Status()> fn) {
  auto r = call_on_main<bool>([fn = std::move(fn)]() -> Result<bool> {
    if (auto s = fn(); !s) return fail(s.error());
    return true;
  });
  if (!r) return fail(r.error());
  return {};
}

}  // namespace purrwick::linux_platform
