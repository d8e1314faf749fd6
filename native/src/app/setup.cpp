#include "app/setup.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "app/hitbox.h"
#include "app/startup.h"
#include "app/tray.h"
#include "app/windows.h"
#include "config/config_file.h"

namespace purrwick {
namespace {

Status start_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::exception& e) {
    return fail(std::string("cannot start a thread: ") + e.what());
  }
  return {};
}

Status fatal(const char* what, const Status& status) {
  if (status) return status;
  return fail(std::string(what) + ": " + status.error());
}

}  // namespace

Status setup(App& app, const SetupPlan& plan) {
  if (!plan.manifest) return fail("setup needs the application manifest");

  // 1-3: the configuration and the shared state every command finds registered.
  const std::string dir = app.host->config_dir().value_or(".");
  LoadedConfig loaded = load_config(dir);
  SharedHandle state = SharedState::create(*app.clock, std::move(loaded.config), dir,
                                           std::move(loaded.notices));
  app.host->manage(state);

  // 4-5: the pet overlay over the whole work area, click-through, then shown. It is created
  // never-activating, which this host cannot add to a live window.
  const WorkArea area = work_area(*app.desktop);
  auto pet = app.host->create_window(pet_window_spec());
  if (!pet) return fail("cannot create the pet window: " + pet.error());
  Window& w = **pet;
  if (auto s = fatal("cannot place the pet window", w.set_position(area.left, area.top)); !s)
    return s;
  if (auto s = fatal("cannot size the pet window",
                     w.set_size(std::max(0, area.width), std::max(0, area.height)));
      !s)
    return s;
  if (auto s = fatal("cannot make the pet window click-through", w.set_ignore_cursor(true)); !s)
    return s;
  if (auto s = fatal("cannot show the pet window", w.show()); !s) return s;

  // 6-7: the application handle, then the hit-box window that needs it.
  set_process_app(&app);
  auto hitbox = app.host->create_hitbox(hitbox_spec(app));
  if (!hitbox) return fail("cannot create the hit-box window: " + hitbox.error());

  // 8: the tray.
  if (auto s = build_tray(app, *state, *plan.manifest); !s) return s;

  // 9: the long-lived threads, in order.
  const auto& start = plan.start_thread ? plan.start_thread : start_detached;
  for (const auto& body : plan.threads) {
    if (!body) continue;
    App* handle = &app;
    auto run = [handle, body, state] {
      try {
        body(*handle, state);
      } catch (...) {
        // A thread body that gives up ends its own thread only.
      }
    };
    if (auto s = start(std::move(run)); !s)
      return fail("cannot start a thread: " + s.error());
  }

  // 10: the settings window on a first start, or when asked for on the command line.
  if (loaded.first_run || wants_settings_window(app.args)) open_settings_window(app);
  return {};
}

}  // namespace purrwick
