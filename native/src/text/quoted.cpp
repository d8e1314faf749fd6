/*
 * Finds how many bytes the first characters take, cuts there, and adds an ellipsis only when bytes
 * remain.
 */
#include "text/quoted.h"

#include "text/unicode.h"

namespace purrwick {
namespace {

// The bytes of the first `max_chars` characters.
std::size_t start_length(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t kept = 0; kept < max_chars && pos < text.size(); ++kept) next_char(text, pos);
  return pos;
}

}  // namespace

std::string quote_start(std::string_view text, std::size_t max_chars) {
  const std::size_t n = start_length(text, max_chars);
  // Cut before escaping, so the limit counts source characters and escapes can make the result
  // longer; the ellipsis falls outside the closing quote.
  std::string out = debug_quote(text.substr(0, n));
  if (n < text.size()) out += "\u2026";
  return out;
}

std::string text_start(std::string_view text, std::size_t max_chars) {
  const std::size_t n = start_length(text, max_chars);
  std::string out(text.substr(0, n));
  if (n < text.size()) out += "\u2026";
  return out;
}

}  // namespace purrwick
