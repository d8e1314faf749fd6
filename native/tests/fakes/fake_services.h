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

  // Makes the shared state on the fake clock and hands it to the bundle, as setup does.
  SharedHandle make_state(Config config, std::string config_dir,
                          std::vector<std::string> notices = {}) {
    app.state = SharedState::create(clock, std::move(config), std::move(config_dir),
                                    std::move(notices));
    return app.state;
  }
};

}  // namespace purrwick::testing
