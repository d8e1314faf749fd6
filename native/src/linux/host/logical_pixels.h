// Physical pixels (what the program and the pages place windows in) to the logical pixels GTK
// places windows in, at GTK's whole-number scale.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace purrwick::linux_platform {

inline int to_logical(std::int32_t physical, int scale) {
  return static_cast<int>(std::floor(static_cast<double>(physical) / std::max(scale, 1)));
}

}  // namespace purrwick::linux_platform
