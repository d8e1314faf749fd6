// Repairs a Config in place so that every value lies within the limits the program relies on.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"

namespace purrwick {

// The notices, one per repair, in the order the rules ran.
std::vector<std::string> sanitise_config(Config& config);

}  // namespace purrwick
