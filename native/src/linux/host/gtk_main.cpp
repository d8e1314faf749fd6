#include "linux/host/gtk_main.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "util/diagnostics.h"

namespace purrwick::linux_platform {
namespace {

std::atomic<bool> g_open{false};
std::thread::id g_main_id;

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (...) {
    // Posted work that fails is dropped; the loop goes on.
    diagnose_caught("work posted to the main loop");
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void adopt_main_thread() {
  g_main_id = std::this_thread::get_id();
  g_open.store(true);
}

void close_main_loop() { g_open.store(false); }

bool on_main_thread() { return std::this_thread::get_id() == g_main_id; }

bool main_loop_open() { return g_open.load(); }

bool post_to_main_loop(std::function<void()> work) {
  if (!g_open.load()) return false;
  // g_idle_add_full is safe from any thread and wakes the default context.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                  free_posted);
  return true;
}

}  // namespace purrwick::linux_platform
