// The update check's answer as the pages read it.
#pragma once

#include <string>

#include "core/latest_version.h"

namespace purrwick {

// Compact JSON {"version":..,"url":..,"newer":..}: the `latest_version` reply and the
// "latest-version" payload.
std::string latest_version_json(const LatestVersion& latest);

}  // namespace purrwick
