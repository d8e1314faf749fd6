// Unicode helpers for texts held as UTF-8.
//
// Usage:
//   std::string_view t = trim_white_space(line);       // White_Space property, both ends
//   if (char_count(t) > 24) truncate_chars(name, 24);   // counts are Unicode scalar values
//   std::string key = to_lower_full(title);              // full case mapping, root locale
//   std::string safe = repair_utf8(bytes);               // bad sequences become U+FFFD
//   std::string shown = debug_quote(value);              // "a\tb\u{a0}" for messages
//
// Every function accepts any bytes; where a text must be valid UTF-8 and is not, the bad
// sequences count as U+FFFD, one per maximal invalid subpart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace purrwick {

// True for characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// A question mark of any script: "?", the Arabic "؟", the full-width "？", the Greek, Armenian,
// Ethiopic, Limbu, Vai, Bamum and Chakma ones, the reversed, small and vertical forms, "⁇" and
// its two mixed forms with "!".
bool is_question_mark(char32_t c);

// The text without the question marks at its end (none when it does not end in one).
std::string_view strip_question_marks(std::string_view text);
inline bool ends_with_question_mark(std::string_view text) {
  return strip_question_marks(text).size() != text.size();
}

// The number of Unicode scalar values.
std::size_t char_count(std::string_view text);

// Keeps the first `n` characters; true when something was cut.
bool truncate_chars(std::string& text, std::size_t n);

// Full lower-case mapping (one character may become several), not tailored to a language.
std::string to_lower_full(std::string_view text);

// Only the ASCII letters A to Z lowered; every other byte kept.
std::string ascii_lower(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The bytes as valid UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t c);

// The text in double quotes for messages and notices: backslash before `\` and `"`; tab,
// carriage return, line feed and NUL as \t, \r, \n, \0; other control, format, private-use,
// unassigned, surrogate and separator characters (not the space) and combining marks as
// \u{hex} in lower case; everything else as itself.
std::string debug_quote(std::string_view text);

// Decodes one character at `pos` (advancing it); an invalid subpart yields U+FFFD.
char32_t next_char(std::string_view text, std::size_t& pos);

}  // namespace purrwick
