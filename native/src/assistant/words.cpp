/*
 * Splits text at Unicode white space and tests characters for letters or digits; the pieces are
 * views into the caller's text, which must outlive them.
 */
#include "assistant/words.h"

#include <unicode/uchar.h>

#include "text/unicode.h"

namespace purrwick {

std::vector<std::string_view> white_space_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    // next_char moves pos past the character, so its start is kept to end the word before it.
    std::size_t at = pos;
    char32_t c = next_char(text, pos);
    if (is_white_space(c)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

FirstWord split_first_word(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    // Just one white space character is dropped: with two spaces after "/timer", the rest still
    // begins with a space.
    if (is_white_space(next_char(text, pos))) return {text.substr(0, at), text.substr(pos)};
  }
  return {text, {}};
}

bool is_alphanumeric(char32_t c) {
  auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace purrwick
