// A caller's text as an error message repeats it. What a page sends may be a megabyte; the
// message that names it keeps only the start:
//   quote_start(value)  // "the first 200 characters"… (escaped as debug_quote does)
//   text_start(name)    // the first 200 characters…, not quoted
// "…" follows only when something was cut. Characters are Unicode scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace purrwick {

inline constexpr std::size_t kQuotedChars = 200;

std::string quote_start(std::string_view text, std::size_t max_chars = kQuotedChars);
std::string text_start(std::string_view text, std::size_t max_chars = kQuotedChars);

}  // namespace purrwick
