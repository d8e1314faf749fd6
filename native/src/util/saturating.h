// Sums of counts and sizes read from the system, which stop at the largest value instead of
// wrapping round to a small one.
#pragma once

#include <cstdint>
#include <limits>

namespace purrwick {

inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

}  // namespace purrwick
