#include "app/setup.h"

#include <algorithm>
#include <exception>

#include "app/hitbox.h"
#include "app/startup.h"
#include "app/tray.h"
#include "app/windows.h"
#include "config/config_file.h"
#include "util/diagnostics.h"

namespace purrwick {
namespace {

Status fatal(const char* what, const Status& status) {
  if (status) return status;
  return fail(std::string(what) + ": " + status.error());
}

}  // namespace

Status setup(Services& app, const SetupPlan& plan) {
  if (!plan.manifest) return fail("setup needs the application manifest");

  // The state first: every command, the tray and the threads below read it.
  const std::string dir = app.host->config_dir().value_or(".");
  LoadedConfig loaded = load_config(dir);
  SharedHandle state = SharedState::create(*app.clock, std::move(loaded.config), dir,
                                           std::move(loaded.notices));
  app.state = state;

  // The overlay covers the whole work area and lets clicks through, so that the cat can go
  // anywhere without taking the desktop from the user. It is created never-activating, which
  // this host cannot add to a live window.
  const WorkArea area = work_area(app.desktop);
  auto pet = app.host->create_window(pet_window_options());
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

  // The hit-box catches the pointer over the cat, which the click-through overlay cannot.
  auto hitbox = app.host->create_hitbox(hitbox_options(app));
  if (!hitbox) return fail("cannot create the hit-box window: " + hitbox.error());

  // The tray: with every window click-through or hidden, its menu is the way to quit.
  if (auto s = build_tray(app, *state, *plan.manifest); !s) return s;

  // The long-lived threads last, so that they find the windows and the tray they report to.
  for (const auto& body : plan.threads) {
    if (!body) continue;
    Services* handle = &app;
    auto run = [handle, body, state] {
      try {
        body(*handle, state);
      } catch (...) {
        // A thread body that gives up ends its own thread only.
        diagnose_caught("a long-lived thread");
      }
    };
    if (auto s = app.threads->start_long_lived(std::move(run)); !s)
      return fail("cannot start a thread: " + s.error());
  }

  // A first start shows the settings, so a new user sees where the cat is configured.
  if (loaded.first_run || wants_settings_window(app.args)) open_settings_window(app);
  return {};
}

}  // namespace purrwick
