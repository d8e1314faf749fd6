// Starting threads, the one way the program does it. Long-lived threads run for the life of the
// process (the watcher, the mouse loop, the update check); short-lived ones do one job and end
// (a chime, a deferred window request, the chat's quit). Nobody joins either. The real service
// starts detached std::threads; the tests' fake runs the work inline.
#pragma once

#include <functional>

#include "util/result.h"

namespace purrwick {

class Threads {
 public:
  virtual ~Threads() = default;
  // An error (the system's reason) when no thread could be started; the body is then dropped.
  virtual Status start_long_lived(std::function<void()> body) = 0;
  virtual Status start_short_lived(std::function<void()> work) = 0;
};

}  // namespace purrwick
