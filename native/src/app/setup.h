// The one-time setup step the host runs when its loop is ready: configuration, shared state,
// the pet overlay, the hit-box window, the tray, the long-lived threads, and the settings window
// on a first start or on request.
#pragma once

#include <functional>
#include <vector>

#include "core/services.h"
#include "core/shared.h"
#include "host/manifest.h"

namespace purrwick {

// A long-lived thread's body: runs for the life of the process (or, for the update check, until
// its first success). It gets the application handle and its own reference to Shared. Setup
// starts each through Services::threads.
using ThreadBody = std::function<void(Services&, SharedHandle)>;

struct SetupPlan {
  const AppManifest* manifest = nullptr;
  // Started in this order once the windows and the tray exist: the watcher, the mouse-activity
  // thread, the update check.
  std::vector<ThreadBody> threads;
};

// An error ends start-up; what was made before it (config.json, windows) is not undone.
Status setup(Services& app, const SetupPlan& plan);

}  // namespace purrwick
