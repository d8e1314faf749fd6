// The last step of an intervention: closes the target's tab or window when it is still the page
// in front that the intervention was sent for (the same window and address, or where no address
// can be read the same title; its one selected tab; the spent site still matched there), checked
// again immediately before each road to the close acts; pauses matching for 12 seconds, records the
// outcome in the trail, ends the intervention (but for a window that cannot be closed, which stays
// it until it leaves the front) and answers whether it acted and why. The page's `act` command runs
// it.
#pragma once

#include <chrono>
#include <functional>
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

// The whole of act on the calling thread, closing through app.desktop and an accessibility
// client made here (where the platform gives none, a browser tab gets Ctrl+W).
ActResult act(Services& app, SharedState& state, const Snapshot& target);

// The command's road: the refusals are answered at once; a close runs on a short-lived thread
// of its own, with its own desktop connection and accessibility client, so that the tab's close
// button can be pressed and the main thread is not held meanwhile. `answer` is called once,
// on whichever thread decided; when no thread can be started the close runs here, as act does.
void act_later(Services& app, SharedHandle state, const Snapshot& target,
               std::function<void(const ActResult&)> answer);

}  // namespace purrwick
