#include "linux/host/session_end.h"

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include "util/diagnostics.h"

namespace purrwick::linux_platform {
namespace {

// Set once, on the main thread, before the source or the handler that reads them exists.
std::function<void()>* g_on_signal = nullptr;
std::function<void()>* g_on_lost = nullptr;
std::chrono::milliseconds g_limit{0};

gboolean on_end_signal(gpointer) {
  try {
    (*g_on_signal)();
  } catch (...) {
    diagnose_caught("a signal to end");
  }
  // A second signal hurries the quit under way.
  return G_SOURCE_CONTINUE;
}

// Xlib's handler for a broken connection must not return (Xlib would end the process then),
// and may run on any thread that uses a connection.
int on_display_lost(Display*) {
  static std::atomic<bool> met{false};
  if (met.exchange(true)) {
    // Another thread is ending the process already.
    for (;;) pause();
  }
  std::fputs("purrwick: the connection to the display was lost; ending\n", stderr);
  // On a thread of its own: the thread that met the loss may be the one the work waits on.
  auto done = std::make_shared<std::promise<void>>();
  auto ended = done->get_future();
  try {
    std::thread([done] {
      try {
        (*g_on_lost)();
      } catch (...) {
        diagnose_caught("the end after the display went away");
      }
      done->set_value();
    }).detach();
    (void)ended.wait_for(g_limit);
  } catch (...) {
    // No thread to run it on: the end goes ahead without it.
  }
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

void watch_end_signals(std::function<void()> on_signal) {
  g_on_signal = new std::function<void()>(std::move(on_signal));  // for the process's life
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    // A hang-up or an interrupt ignored by whoever started the program (nohup, a shell's
    // background job) stays ignored, as the starter asked.
    struct sigaction was {};
    if (sig != SIGTERM && sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    g_unix_signal_add(sig, on_end_signal, nullptr);
  }
}

void watch_display_loss(std::function<void()> on_lost, std::chrono::milliseconds limit) {
  g_on_lost = new std::function<void()>(std::move(on_lost));  // for the process's life
  g_limit = limit;
  XSetIOErrorHandler(on_display_lost);
}

}  // namespace purrwick::linux_platform
