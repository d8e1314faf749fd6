// The weather lookup on the application's services: the chat's answer to a weather question.
// Called without the state's lock held; it takes the lock itself, briefly, for the saved place.
#pragma once

#include <string_view>

#include "core/services.h"
#include "core/shared.h"
#include "core/weather_outcome.h"

namespace purrwick {

WeatherOutcome weather_lookup(Services& app, SharedState& state, std::string_view question);

// The forecast host the chat names when the service cannot be reached.
std::string forecast_host();

}  // namespace purrwick
