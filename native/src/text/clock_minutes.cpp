#include "text/clock_minutes.h"

#include "text/unicode.h"

namespace purrwick {

namespace {

// Two bytes read as an unsigned decimal number: two digits, or '+' and one digit.
std::optional<std::uint32_t> two_byte_number(std::string_view s) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (s[0] == '+' && digit(s[1])) return static_cast<std::uint32_t>(s[1] - '0');
  if (digit(s[0]) && digit(s[1])) return static_cast<std::uint32_t>((s[0] - '0') * 10 + (s[1] - '0'));
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> parse_clock_minutes(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.size() != 5 || t.find(':') != 2) return std::nullopt;
  const auto hour = two_byte_number(t.substr(0, 2));
  const auto minute = two_byte_number(t.substr(3, 2));
  if (!hour || !minute || *hour >= 24 || *minute >= 60) return std::nullopt;
  return *hour * 60 + *minute;
}

}  // namespace purrwick
