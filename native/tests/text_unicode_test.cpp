// Unicode helpers and the clock-time parser.
#include <gtest/gtest.h>

#include <string>

#include "text/clock_minutes.h"
#include "text/quoted.h"
#include "text/unicode.h"

namespace purrwick {
namespace {

TEST(TextUnicode, TrimUsesWhiteSpaceProperty) {
  // No-break space, em space and ideographic space all go, at either end; the space between a and
  // b stays.
  EXPECT_EQ(trim_white_space(" \t\n\u00a0\u2003a b\u3000\r\n"), "a b");
  EXPECT_EQ(trim_white_space("\u200b x"), "\u200b x");  // zero-width space is not White_Space
  EXPECT_EQ(trim_white_space(" \u0085 "), "");
  EXPECT_EQ(trim_white_space(""), "");
}

TEST(TextUnicode, CountsAndTruncatesCharacters) {
  // Three characters in seven bytes: one, two and four.
  EXPECT_EQ(char_count("aé😺"), 3u);
  std::string s = "aé😺b";
  // The result tells whether anything was cut: four characters fit a limit of 4, so the string
  // stays whole.
  EXPECT_FALSE(truncate_chars(s, 4));
  EXPECT_TRUE(truncate_chars(s, 3));
  EXPECT_EQ(s, "aé😺");
  EXPECT_TRUE(truncate_chars(s, 0));
  EXPECT_EQ(s, "");
}

TEST(TextUnicode, FullLowerCase) {
  EXPECT_EQ(to_lower_full("YouTube.COM"), "youtube.com");
  EXPECT_EQ(to_lower_full("İ"), "i\u0307");    // one character becomes two
  EXPECT_EQ(to_lower_full("ΟΔΟΣ"), "οδος");    // final sigma
  EXPECT_EQ(to_lower_full("ÉCOLE"), "école");
}

TEST(TextUnicode, Utf8ValidationAndRepair) {
  EXPECT_TRUE(is_valid_utf8("aé😺"));
  // In turn: an overlong slash, a surrogate, a value above U+10FFFF, a cut sequence and a byte
  // UTF-8 never uses.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
  // The literal is split because b is a hex digit and would join the \x82 escape.
  EXPECT_EQ(repair_utf8("a\xE2\x82" "b"), "a\uFFFDb");   // one mark for a cut sequence
  EXPECT_EQ(repair_utf8("\xC0\xAF"), "\uFFFD\uFFFD");   // and one per byte that never starts one
  EXPECT_EQ(repair_utf8("ok"), "ok");
}

TEST(TextUnicode, DebugQuote) {
  // The length is given because the text holds a NUL, which would end a plain C string; é takes
  // two of the 12 bytes.
  EXPECT_EQ(debug_quote(std::string("a\"\\\t\r\n\0'/ é", 12)), R"("a\"\\\t\r\n\0'/ é")");
  EXPECT_EQ(debug_quote("\x01\u00a0\u0301\u200b\u2028\ue000"),
            R"("\u{1}\u{a0}\u{301}\u{200b}\u{2028}\u{e000}")");
  EXPECT_EQ(debug_quote("😺漢字"), "\"😺漢字\"");
}

TEST(TextUnicode, MessagesRepeatOnlyTheStart) {
  // Cut by characters, not bytes; an escape counts as the one character it stands for.
  EXPECT_EQ(quote_start("😺漢字", 2), "\"😺漢\"\u2026");
  EXPECT_EQ(quote_start("😺漢字", 3), "\"😺漢字\"");
  EXPECT_EQ(quote_start("\n\n\n", 2), "\"\\n\\n\"\u2026");
  // A broken byte is repaired to one mark, and that mark counts towards the limit.
  EXPECT_EQ(quote_start("a\xff" "b", 2), "\"a\uFFFD\"\u2026");
  EXPECT_EQ(text_start("😺漢字", 2), "😺漢\u2026");
  EXPECT_EQ(text_start("", 2), "");
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(quote_start(big), "\"" + std::string(kQuotedChars, 'x') + "\"\u2026");
  EXPECT_EQ(text_start(big), std::string(kQuotedChars, 'x') + "\u2026");
  // Text exactly at the default limit gets no ellipsis.
  EXPECT_EQ(text_start(big.substr(0, kQuotedChars)), big.substr(0, kQuotedChars));
}

TEST(ClockMinutes, Accepts) {
  // Each side of the colon needs two characters once the ends are trimmed, and a plus sign may be
  // one of them: "+7:05" gives 7 * 60 + 5 = 425, while "7:05" is refused.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {" 07:05 ", 425}, {"+7:05", 425}, {"00:00", 0},  {"23:59", 1439}, {"07:+5", 425},
      {"7:05", {}},     {"07:5", {}},   {"07-05", {}}, {"24:00", {}},   {"23:60", {}},
      {"", {}},         {"07:05:", {}}, {"-1:05", {}}, {"0a:00", {}},   {"++:00", {}},
      {"\u00a023:00\u3000", 1380},
  };
  for (const auto& [text, minutes] : cases) EXPECT_EQ(parse_clock_minutes(text), minutes) << text;
}

}  // namespace
}  // namespace purrwick
