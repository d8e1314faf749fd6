// The service bundle wired to fakes, the one way unit tests build a Services: a fake host, clock,
// desktop, sound, machine, autostart and link opener, threads that run inline, and the
// shared state made on the fake clock with a config folder the test chooses.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/services.h"
#include "core/shared.h"
#include "fakes/fake_autostart.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_host.h"
#include "fakes/fake_machine.h"
#include "fakes/fake_sound.h"
#include "fakes/fake_threads.h"
#include "fakes/fake_url_opener.h"

namespace purrwick::testing {

struct FakeServices {
  FakeHost host;
  FakeClock clock;
  FakeDesktop desktop;  // the main thread's desktop
  std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
  std::shared_ptr<FakeMachine> machine = std::make_shared<FakeMachine>();
  std::shared_ptr<FakeAutostart> autostart = std::make_shared<FakeAutostart>();
  std::shared_ptr<FakeUrlOpener> links = std::make_shared<FakeUrlOpener>();
  std::shared_ptr<FakeThreads> threads = std::make_shared<FakeThreads>();
  Services app;

  FakeServices() {
    app.main_thread = &app;
    app.host = &host;
    app.clock = &clock;
    app.desktop = &desktop;
    app.sound = sound;
    app.machine = machine;
    app.autostart = autostart;
    app.url_opener = links;
    app.threads = threads;
  }
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  // Calls `caller` with a handle of its own (a copy of `app`, as the task runner hands a chat
  // worker one) and runs the short-lived work it started only after the call has returned and
  // that handle is over. An ended handle points at `ended`'s host and clock instead, as a freed
  // one would point at garbage: deferred work that kept a reference to the caller's handle
  // instead of a copy reaches them, and the test sees it there. Returns how much work ran
  // after the caller.
  struct Ended {
    FakeHost host;
    FakeClock clock;
  };
  Ended ended;
  int call_then_run_deferred(const std::function<void(Services&)>& caller) {
    auto handle = std::make_unique<Services>(app);
    return threads->run_after_return([&] { caller(*handle); },
                                     [&] {
                                       handle->host = &ended.host;
                                       handle->clock = &ended.clock;
                                       handle->desktop = nullptr;
                                       handle->state = nullptr;
                                     });
  }

  // Makes the shared state on the fake clock and hands it to the bundle, as setup does.
  SharedHandle make_state(Config config, std::string config_dir,
                          std::vector<std::string> notices = {}) {
    app.state = SharedState::create(clock, std::move(config), std::move(config_dir),
                                    std::move(notices));
    return app.state;
  }
};

}  // namespace purrwick::testing
