// The application handle: the host and the system services, each behind its interface, that
// commands, tray handlers and the long-lived threads reach the world through. main() wires the
// real implementations; tests wire fakes. Rooms add the services they need here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
#include "platform/url_opener.h"

namespace purrwick {

struct App {
  Host* host = nullptr;
  Clock* clock = nullptr;
  // The main thread's desktop connection; other threads make their own with new_desktop.
  Desktop* desktop = nullptr;
  std::function<std::unique_ptr<Desktop>()> new_desktop;
  // A new accessibility client for the calling thread, or none where the platform cannot give
  // one there (the main thread).
  std::function<std::unique_ptr<Accessibility>()> new_accessibility;
  // Sound output, shared by the short-lived chime threads; none plays nothing.
  std::shared_ptr<Sound> sound;
  // Starts work on a short-lived detached thread; when unset, a std::thread. Tests run it inline.
  std::function<void(std::function<void()>)> detach;
  // Memory, processes and the account name; safe from any thread.
  std::shared_ptr<Machine> machine;
  // The sign-in registration (main thread).
  std::shared_ptr<Autostart> autostart;
  // The system's link handler; none opens nothing.
  std::shared_ptr<UrlOpener> url_opener;
  // HTTPS requests and the current position, for the online services; none: offline.
  std::shared_ptr<Https> https;
  std::shared_ptr<Locator> locator;
  // Worker threads for commands that may block for seconds (`ask`).
  std::shared_ptr<TaskRunner> tasks;

  std::vector<std::string> args;  // the command line, the program's own path first
  std::string version = PURRWICK_VERSION;
};

// The primary work area, or 0, 0, 1920, 1080 when it cannot be read.
WorkArea work_area(Desktop& desktop);

}  // namespace purrwick
