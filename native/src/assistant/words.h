// Small text helpers the chat's parser and answers share: words split at Unicode white space,
// and the letter-or-digit test of the Unicode Alphabetic and Numeric properties.
#pragma once

#include <string_view>
#include <vector>

namespace purrwick {

// The non-empty runs between White_Space characters, as sub-ranges of the text.
std::vector<std::string_view> white_space_words(std::string_view text);

// The text up to its first White_Space character, and the rest after it (not trimmed).
struct FirstWord {
  std::string_view word;
  std::string_view rest;
};
FirstWord split_first_word(std::string_view text);

// A letter or digit: the Unicode Alphabetic or Numeric property.
bool is_alphanumeric(char32_t c);

}  // namespace purrwick
