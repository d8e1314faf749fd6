// X errors. Xlib reports a failed request asynchronously, through one handler for the whole
// process, and its default handler ends the program; a window vanishing between two requests
// is an ordinary event on a desktop, so every request the program makes on a window it does
// not own has to be able to fail quietly. Two mechanisms do that, one per kind of connection:
//
// - Connections of the program's own (each desktop reader opens one and keeps it on one
//   thread): the process-wide handler installed by watch_x_errors counts their errors per
//   thread, and XErrorScope tells whether any arrived between its construction and failed().
//   GDK cannot serve these: its traps only know GDK's own display and must be used from the
//   main thread, while the readers run on threads of their own.
// - GTK's connection (the hit-box and the stacking, on the main thread): GDK installed its own
//   handler for it and matches errors to the requests made inside its traps by serial number.
//   Our handler hands every error of a connection it does not watch to the handler that was
//   there before, so GDK's traps keep working; GdkErrorTrap is one of them, scoped. Counting
//   GTK's errors here instead would swallow the errors GDK's own requests expect to see.
#pragma once

#include <string>

namespace purrwick::linux_platform {

// Installs the counting handler (once per process) and counts the errors of `display` (a
// Display*) from now on, until forget_x_errors. Call before the first request that may fail.
void watch_x_errors(void* display);
void forget_x_errors(void* display);

// GTK's connection (GDK's default display): from now on an error saying that a resource is
// gone (a window, a drawable, a picture), for one of GTK's own windows or in the moments after
// another program destroyed one of them, no longer ends the process through GDK's handler; it
// is counted (ignored_gtk_x_errors) and the first few are told on stderr. Errors inside a
// GdkErrorTrap, and every other error, reach GDK as before. Main thread, once GTK is up.
void guard_gtk_x_errors();
unsigned ignored_gtk_x_errors();

// Whether an X error arrived, on this thread, on a watched connection since construction. Only
// errors that have reached the client count: a request that must be checked is followed by a
// round trip (a reply, or XSync).
class XErrorScope {
 public:
  XErrorScope();
  bool failed() const;

 private:
  int start_;
};

// GDK's error trap on GTK's connection (`display` is GTK's Display*), for the main thread. The
// trap is popped when the scope ends, its errors ignored, unless pop() took the first error's
// code (0 for none) before. A display GDK does not know is not trapped.
class GdkErrorTrap {
 public:
  explicit GdkErrorTrap(void* display);
  ~GdkErrorTrap();
  GdkErrorTrap(const GdkErrorTrap&) = delete;
  GdkErrorTrap& operator=(const GdkErrorTrap&) = delete;
  int pop();

 private:
  void* gdk_ = nullptr;  // GdkDisplay*, while the trap is pushed
};

// The X server's own words for an error code, with the code: "BadMatch (invalid parameter
// attributes) (X error 8)". `display` is a Display*.
std::string x_error_text(void* display, int code);

}  // namespace purrwick::linux_platform
