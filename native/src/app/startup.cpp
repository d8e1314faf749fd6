#include "app/startup.h"

#include <algorithm>

#include "app/windows.h"
#include "core/shared.h"

namespace purrwick {

void on_run_event(Services& app, RunEvent& event) {
  switch (event.kind) {
    case RunEvent::Kind::ExitRequested:
      if (!event.exit_code) event.prevent_exit = true;
      return;
    case RunEvent::Kind::WindowClosed:
    case RunEvent::Kind::WindowHidden:
      if (event.label == "note") (void)app.host->emit_to("pet", "note-closed", "null");
      return;
    case RunEvent::Kind::Exit:
      // A change kept after a failed write gets its last chance to reach the file.
      if (app.state) (void)flush_unsaved_config(*app.state->lock());
      return;
    case RunEvent::Kind::Ready:
      return;
  }
}

bool wants_settings_window(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--settings") != args.end();
}

void on_second_start(Services& app, const std::vector<std::string>& args) {
  if (!app.state) return;  // not set up yet: nothing to bring forward
  if (wants_settings_window(args)) open_settings_window(app);
}

}  // namespace purrwick
