/*
 * Builds the name used in greetings from the account name. The text is scanned once, left to
 * right, for runs of alphabetic characters, and the winning run is recased with ICU. The Machine
 * overload fetches the account name and hands it to the other overload.
 */
#include "assistant/greeting.h"

#include <string_view>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "text/unicode.h"

namespace purrwick {

namespace {

std::string full_case(std::string_view text, bool upper) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  if (upper) {
    // The root locale keeps casing the same on every machine; under Turkish rules "i" would become
    // a dotted capital.
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string account_greeting_name(const std::optional<std::string>& account_name) {
  if (!account_name || !is_valid_utf8(*account_name)) return "there";
  std::string_view name = *account_name;

  std::string_view best;
  std::size_t pos = 0;
  while (pos < name.size()) {
    std::size_t start = pos;
    char32_t c = next_char(name, pos);
    if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) continue;
    std::size_t end = pos;
    while (end < name.size()) {
      std::size_t next = end;
      char32_t d = next_char(name, next);
      if (!u_hasBinaryProperty(static_cast<UChar32>(d), UCHAR_ALPHABETIC)) break;
      end = next;
    }
    std::string_view run = name.substr(start, end - start);
    // With >= a later run of equal size replaces the earlier one: "anna.mark" gives "Mark".
    if (run.size() >= best.size()) best = run;
    pos = end;
  }
  if (best.empty()) return "there";

  std::size_t first_end = 0;
  next_char(best, first_end);
  return full_case(best.substr(0, first_end), true) + full_case(best.substr(first_end), false);
}

std::string account_greeting_name(Machine& machine) {
  return account_greeting_name(machine.account_name());
}

}  // namespace purrwick
