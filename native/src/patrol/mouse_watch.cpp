/*
 * Samples the cursor in an endless loop and stamps the shared state when it has moved. Each pass
 * does its own sleeping, so the loop adds a pause only without a desktop or after an exception,
 * which would otherwise make it spin.
 */
#include "patrol/mouse_watch.h"

#include "util/diagnostics.h"

namespace purrwick {

void mouse_pass(MouseWatch& state, Desktop& desktop, Clock& clock, const MouseHooks& hooks) {
  if (state.recheck || state.passes % 16 == 0) {
    bool on = hooks.type_along();
    ++state.passes;
    if (!on) {
      state.recheck = true;
      // Forgetting the position keeps a move made while the setting was off from being stamped
      // once it is on again.
      state.last.reset();
      clock.sleep_for(Millis(1000));
      return;
    }
  } else {
    ++state.passes;
  }
  if (auto position = desktop.cursor_position()) {
    // The first sample is only a baseline and stamps nothing.
    if (!state.last) {
      state.last = position;
    } else if (*position != *state.last) {
      hooks.moved(clock.now());
      state.last = position;
    }
  }
  state.recheck = false;
  clock.sleep_for(Millis(30));
}

void mouse_watch_loop(Services& app, SharedHandle state) {
  std::unique_ptr<Desktop> desktop = app.new_desktop ? app.new_desktop() : nullptr;
  MouseHooks hooks{
      [&] { return state->lock()->config.cat.type_along; },
      [&](Instant at) { state->lock()->last_mouse_move = at; },
  };
  MouseWatch watch;
  for (;;) {
    try {
      if (desktop) {
        mouse_pass(watch, *desktop, *app.clock, hooks);
      } else {
        app.clock->sleep_for(Millis(1000));
      }
    } catch (...) {
      diagnose_caught("the mouse watch");
      app.clock->sleep_for(Millis(30));
    }
  }
}

}  // namespace purrwick
