// The watcher's "status" event: whether a watched site is in front and how much of its budget
// is left.
#pragma once

#include <string>

#include "core/services.h"
#include "util/result.h"

namespace purrwick {

struct WatchStatus {
  bool watching = false;
  std::string label;       // the matched site's url as written; empty when nothing matched
  double remaining = 0.0;  // seconds, with fraction
  bool operator==(const WatchStatus&) const = default;
};

// {"watching":false,"label":"","remaining":0.0} for a tick without a match.
std::string watch_status_json(const WatchStatus& status);

// "status" with the payload to the pet window only.
Status emit_status(Services& app, const WatchStatus& status);

}  // namespace purrwick
