// Opt-in diagnostics: with PURRWICK_DEBUG=1 in the environment at start, what the program would
// otherwise drop without a word (an exception caught where nothing may cross, a page's log line)
// goes to standard error, one line each. Off by default: the program then writes no log at all.
// Any thread.
#pragma once

#include <string>
#include <string_view>

namespace purrwick {

inline constexpr const char* kDebugSetting = "PURRWICK_DEBUG";

// Whether this value of the setting (null when it is not set) turns the diagnostics on: any but
// the empty text and "0".
bool debug_setting_on(const char* value);

// The setting of this process, read at the first call and the same from then on.
bool diagnostics_on();

// "purrwick: <where>: <what>" on standard error while the diagnostics are on.
void diagnose(std::string_view where, std::string_view what) noexcept;

// Called inside a catch block: the text of what was caught there, the exception's own or, for
// one that is no std::exception, a sentence saying so.
std::string caught_exception_text();

// Called inside a catch block: tells what was caught there (the exception's own text, or that it
// was of another kind) while the diagnostics are on.
void diagnose_caught(std::string_view where) noexcept;

}  // namespace purrwick
