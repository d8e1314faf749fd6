// The spine of the process around the host's loop: the run-event callback and the command-line
// switch that opens the settings window. Ending the program (exit_app, quit_later) is one of the
// state actions.
#pragma once

#include <string>
#include <vector>

#include "core/services.h"

namespace purrwick {

// Called by the host's loop for every run event (main thread). An exit request without an exit
// code is refused: closing windows never ends the program. The note window closed or hidden by
// the user or the window system (not by close_note) tells the pet window "note-closed", so the
// cat stops waiting for its note.
void on_run_event(Services& app, RunEvent& event);

// Whether an argument (the program's own path included) is exactly "--settings".
bool wants_settings_window(const std::vector<std::string>& args);

// A second start's arguments, on the main thread once setup is done: "--settings" opens the
// settings window or brings it forward; nothing else is asked of a running program.
void on_second_start(Services& app, const std::vector<std::string>& args);

}  // namespace purrwick
