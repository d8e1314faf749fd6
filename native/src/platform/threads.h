// Starting the program's own threads. Long-lived threads run for the life of the process (the
// watcher, the mouse loop, the update check); short-lived ones do one job and end (a chime, a
// deferred window request, the chat's quit). Nobody joins either. The real service starts
// detached std::threads; the tests' fake runs the work inline.
//
// Four threads start otherwise, each owned by the one object that needs it and never handed
// work from outside: a TaskRunner's workers (core/task_runner.h, joined when it goes, so that
// a queued task still runs), the single-instance server's listener (joined when the server
// goes, before its socket is removed), the start-up thread of a chosen stack size
// (linux/system/startup_thread.h, joined at once: the caller waits for it) and the link
// opener's reaper of the browser it started (linux/system/xdg_url_opener.cpp, detached: it
// only waits for that child to end).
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
