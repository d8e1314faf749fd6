// The application handle: the host and the system services, each behind its interface, that
// commands, tray handlers and the long-lived threads reach the world through. main() wires the
// real implementations; tests wire fakes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "core/std_threads.h"
#include "core/task_runner.h"
#include "host/host.h"
#include "platform/accessibility.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/https.h"
#include "platform/locator.h"
#include "platform/machine.h"
#include "platform/sound.h"
#include "platform/threads.h"
#include "platform/url_opener.h"

namespace purrwick {

class SharedState;

struct Services {
  Host* host = nullptr;
  Clock* clock = nullptr;
  // The main thread's desktop connection (main thread only); other threads make their own
  // with new_desktop.
  Desktop* desktop = nullptr;
  std::function<std::unique_ptr<Desktop>()> new_desktop;
  // A new accessibility client for the calling thread, or none where the platform cannot give
  // one there (the main thread).
  std::function<std::unique_ptr<Accessibility>()> new_accessibility;
  // Sound output, shared by the short-lived chime threads; none plays nothing.
  std::shared_ptr<Sound> sound;
  // Every thread the program starts, long- or short-lived. Tests put an inline fake here.
  std::shared_ptr<Threads> threads = std::make_shared<StdThreads>();
  // Memory, processes and the account name; safe from any thread.
  std::shared_ptr<Machine> machine;
  // The sign-in registration (main thread only).
  std::shared_ptr<Autostart> autostart;
  // The system's link handler; none opens nothing.
  std::shared_ptr<UrlOpener> url_opener;
  // HTTPS requests and the current position, for the online services; none: offline.
  std::shared_ptr<Https> https;
  std::shared_ptr<Locator> locator;
  // Worker threads for commands that may block for seconds (`ask`).
  std::shared_ptr<TaskRunner> tasks;

  // Told, from any thread, as soon as the program has decided to end (before quit_later's
  // pause): a start made from then on must not be handed to this program, which is going, but
  // wait for it to go and be the next. None: nobody to tell.
  std::function<void()> exit_decided;

  // The shared state, once setup has made it; null before.
  std::shared_ptr<SharedState> state;

  std::vector<std::string> args;  // the command line, the program's own path first
  // The main thread's handle, which lives for the process: main() points its own handle at
  // itself, so every copy made for another thread (worker_view) carries it, for the work that
  // thread posts back to the main loop. Null: this handle is taken as the main one.
  Services* main_thread = nullptr;
  std::string version{build_settings::kVersion};
};

// The handle a task runner worker (the chat's `ask`) gets: the same services, less those that
// belong to the main thread (its desktop connection, the autostart registration), so that a
// worker cannot reach them, and less the task runner itself. Window calls stay: the host
// carries them to the main thread.
Services worker_view(Services& app);
// The main thread's handle: `app` itself, or the one a worker's copy was made from.
Services& main_handle(Services& app);

// The primary work area, or 0, 0, 1920, 1080 when it cannot be read or there is no desktop to
// ask (a handle copied from a worker's carries none).
WorkArea work_area(Desktop* desktop);

}  // namespace purrwick
