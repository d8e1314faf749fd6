// Clock times "HH:MM" as minutes since midnight, for the bedtime window and the sanitiser's
// test of bedtime values.
//
// Usage:
//   parse_clock_minutes(" 07:05 ") == 425;  parse_clock_minutes("+7:05") == 425;
//   parse_clock_minutes("7:05"), ("24:00"), ("23:60") == std::nullopt
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace purrwick {

// After trimming White_Space: exactly five bytes, ':' third, each half two ASCII digits or '+'
// and one digit; hour below 24, minute below 60.
std::optional<std::uint32_t> parse_clock_minutes(std::string_view text);

}  // namespace purrwick
