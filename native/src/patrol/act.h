// The last step of an intervention: closes the target's tab or window when it is still the page
// in front that the intervention was sent for (the same window, title and address, the spent site
// still matched there), pauses matching for 12 seconds, records the outcome in the trail, ends
// the intervention and answers whether it acted and why. The page's `act` command runs it.
#pragma once

#include <chrono>
#include <string>

#include "core/services.h"
#include "core/shared.h"
#include "core/snapshot.h"
#include "util/result.h"

namespace purrwick {

inline constexpr std::chrono::seconds kActCooldown{12};
// The refusal for a target that is no longer the page in front, or not the one sent for.
inline constexpr const char* kMovedOn = "you moved on";
// The refusal for a window that takes no polite close request (the overlay shows it).
inline constexpr const char* kCannotAskToClose = "the window cannot be asked to close";

struct ActResult {
  bool acted = false;
  std::string reason;
  bool operator==(const ActResult&) const = default;
};

// {"acted":true,"reason":"closed the window"}
std::string act_result_json(const ActResult& result);

// The command body (main thread) for a decoded target.
ActResult act(Services& app, SharedState& state, const Snapshot& target);

}  // namespace purrwick
