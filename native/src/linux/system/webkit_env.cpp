#include "linux/system/webkit_env.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

extern char** environ;

namespace purrwick::linux_platform {
namespace {

// The variables set here, for user_environment() to leave out.
struct SetHere {
  std::mutex lock;
  std::vector<std::string> names;
};

SetHere& set_here() {
  static SetHere state;
  return state;
}

}  // namespace

void set_for_webkit(const char* name, const char* value) {
  SetHere& state = set_here();
  std::lock_guard<std::mutex> hold(state.lock);
  if (std::getenv(name) != nullptr) return;
  if (::setenv(name, value, 0) == 0) state.names.emplace_back(name);
}

void tune_webkit_environment(bool composited, bool software_gl) {
  // Without a compositing manager the overlay is shaped to the cat's rectangle, and WebKit's
  // DMA-BUF renderer paints nothing into a shaped window: take its other path then.
  if (!composited) set_for_webkit("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  // The page layers are small vector drawings: where GL is a software rasteriser, painting
  // them on the CPU costs far less than through it; a GPU is left to paint them. The layers are
  // composited with GL either way, so transparent windows keep the renderer that draws them
  // right.
  if (software_gl) {
    set_for_webkit("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
    // The software rasteriser starts a thread per core; for views the size of the cat's
    // surroundings they mostly wait on each other (eight threads took four times the CPU of
    // one), and two still composite a screen-sized card at a good rate.
    set_for_webkit("LP_NUM_THREADS", "2");
  }
  // A thread of the web process takes big buffers from the C allocator, which after the first
  // big one is freed raises its threshold for giving such blocks mappings of their own: from
  // then on they are carved from that thread's arena, and the pieces left between them are
  // kept, not handed back. With the cat following the pointer that arena held 36 MB for 22 MB
  // in use after 25 minutes. A fixed threshold keeps every big buffer in a mapping of its own
  // that goes back to the system when freed, for a few mappings a second. A user's own
  // allocator settings win. It takes effect in the processes started from here (WebKit's),
  // not in this one.
  set_for_webkit("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072");
}

std::vector<std::string> user_environment() {
  SetHere& state = set_here();
  std::lock_guard<std::mutex> hold(state.lock);
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(state.names.begin(), state.names.end(), name) == state.names.end())
      out.emplace_back(text);
  }
  return out;
}

}  // namespace purrwick::linux_platform
