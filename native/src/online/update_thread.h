// The update thread's body, started once by setup: the update check on the application's
// services, counting the day in the shared configuration and storing the answer in `latest`.
#pragma once

#include "core/services.h"
#include "core/shared.h"

namespace purrwick {

// Waits 6 s, counts the day (under the lock, config.json written there too), then asks until
// an answer comes; sends "latest-version" to the pet window once.
void update_check_loop(Services& app, SharedHandle state);

// The day count and its query, under the lock; none while usage counting is off.
std::optional<std::string> count_day_in_shared(Services& app, SharedState& state);

}  // namespace purrwick
