// The mouse-activity pass: while the cat types along, the cursor is sampled every 30 ms and a
// movement stamps the time of the last mouse move; the setting is read again every 16th pass,
// and once a second while it is off.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/services.h"
#include "core/shared.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace purrwick {

struct MouseWatch {
  bool recheck = true;
  std::uint32_t passes = 0;  // wraps; only its remainder modulo 16 matters
  std::optional<PixelPoint> last;
};

struct MouseHooks {
  std::function<bool()> type_along;          // reads the setting under the lock
  std::function<void(Instant)> moved;        // stamps the movement under the lock
};

// One pass of the loop, its sleep included.
void mouse_pass(MouseWatch& state, Desktop& desktop, Clock& clock, const MouseHooks& hooks);

// The thread body setup starts second: its own desktop connection, passes for ever.
[[noreturn]] void mouse_watch_loop(Services& app, SharedHandle state);

}  // namespace purrwick
