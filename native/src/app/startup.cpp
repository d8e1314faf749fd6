#include "app/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace purrwick {

void on_run_event(App& app, RunEvent& event) {
  switch (event.kind) {
    case RunEvent::Kind::ExitRequested:
      if (!event.exit_code) event.prevent_exit = true;
      return;
    case RunEvent::Kind::WindowClosed:
    case RunEvent::Kind::WindowHidden:
      if (event.label == "note") (void)app.host->emit_to("pet", "note-closed", "null");
      return;
    case RunEvent::Kind::Ready:
    case RunEvent::Kind::Exit:
      return;
  }
}

void exit_app(App& app) {
  if (app.host->request_exit(0)) return;
  // The loop is gone: nothing of ours is pending but buffered output.
  std::fflush(nullptr);
  std::_Exit(0);
}

void quit_later(App& app) {
  app.clock->sleep_for(Millis(800));
  exit_app(app);
}

bool wants_settings_window(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--settings") != args.end();
}

}  // namespace purrwick
