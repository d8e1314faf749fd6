// The ends a session gives a program without asking it: a signal (SIGTERM at logout or from a
// service manager, SIGINT from a terminal, SIGHUP when the terminal goes) and the display going
// away. Each is turned into the program's own way of ending, which writes what it keeps.
#pragma once

#include <chrono>
#include <functional>

namespace purrwick::linux_platform {

// From now on SIGTERM, SIGINT and SIGHUP each call on_signal on the main loop (GLib's signal
// source: the handler only wakes the loop; the work runs there); SIGINT and SIGHUP only when
// the program was not started with them ignored. Main thread.
void watch_end_signals(std::function<void()> on_signal);

// From now on a lost connection to the X server, GTK's or a desktop reader's, whichever
// thread meets it first, runs on_lost on a thread of its own, waits for it at most `limit`,
// and ends the process with exit code 0. (GDK's own handler ends it at once, with 1, and
// nothing kept is written.) The loop cannot go on without its display. Once GTK is up.
void watch_display_loss(std::function<void()> on_lost, std::chrono::milliseconds limit);

}  // namespace purrwick::linux_platform
