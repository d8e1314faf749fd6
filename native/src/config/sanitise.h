// Repairs a Config in place so that every value lies within the limits the program relies on.
//
// Usage:
//   std::vector<std::string> notices = sanitise_config(config);   // one notice per repair,
//   // e.g. "countdown 301 is out of range, using 300", in the order the rules ran.
// Used at load and on the record that save_config receives; it cannot fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace purrwick {

// A reminder's text and time are cut to these many characters.
inline constexpr std::size_t kMaxReminderTextChars = 300;
inline constexpr std::size_t kMaxReminderAtChars = 32;
// The reminders list keeps at most these many entries.
inline constexpr std::size_t kMaxReminders = 500;
// A weather place's name is cut to these many characters.
inline constexpr std::size_t kMaxPlaceNameChars = 60;

// The notices, one per repair, in the order the rules ran.
std::vector<std::string> sanitise_config(Config& config);

// Clamps `value` to lower..upper (lower <= upper); on a change appends
// "{name} {old} is out of range, using {new}".
void clamp_int_setting(std::uint64_t& value, std::uint64_t lower, std::uint64_t upper,
                       std::string_view name, std::vector<std::string>& notices);

// A non-finite value becomes 1.0, a finite one is clamped to lower..4.0; on a change appends
// "{name} {old} is not usable, using {new}".
void clamp_float_setting(double& value, double lower, std::string_view name,
                         std::vector<std::string>& notices);

}  // namespace purrwick
