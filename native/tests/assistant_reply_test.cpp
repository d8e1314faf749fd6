// The chat's reply record: the bubble's shortening, the help answer and the JSON form.
#include <gtest/gtest.h>

#include <string>

#include "assistant/reply.h"
#include "text/unicode.h"

namespace purrwick {
namespace {

TEST(Shorten, CountsCharactersAndDropsWhiteSpaceBeforeTheEllipsis) {
  const std::string a43(43, 'a');
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {a43, a43},                                    // 43: fits
      {a43 + "b", a43 + "b"},                        // 44: its own bubble
      {a43 + "bc", a43 + "\u2026"},                  // 45: 43 and the ellipsis
      {std::string(42, 'a') + " bcd", std::string(42, 'a') + "\u2026"},  // 43rd is a space
      {std::string(41, 'a') + "\u00a0\u2003xyz", std::string(41, 'a') + "\u2026"},  // not ASCII
      {std::string(43, ' ') + std::string(17, 'x'), "\u2026"},
      {"  lead", "  lead"},                          // short: untouched, no trimming
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shorten(c.text, 44), c.want) << c.text;

  // Em dashes and accents are one character each: 44 of them fit although they are 132 bytes.
  std::string dashes;
  for (int i = 0; i < 44; ++i) dashes += "\u2014";
  EXPECT_EQ(shorten(dashes, 44), dashes);
  std::string cut = shorten(dashes + "\u00e9", 44);
  EXPECT_EQ(char_count(cut), 44u);
  EXPECT_TRUE(is_valid_utf8(cut));
  EXPECT_EQ(shorten(std::string(80, 'x'), 70), std::string(69, 'x') + "\u2026");
}

TEST(Shorten, NeverCutsInsideABrokenSequence) {
  // Each invalid byte counts as one character, and the cut falls between whole ones.
  std::string broken = std::string(42, 'a') + "\xe2\x80" + "\xff" + "zz";
  std::string cut = shorten(broken, 44);
  EXPECT_EQ(cut, std::string(42, 'a') + "\xe2\x80" + "\u2026");
  EXPECT_TRUE(is_valid_utf8(reply_json(text_reply(broken))));
}

TEST(HelpReply, TwentyLinesTheTitleAsBubbleNothingDone) {
  Reply help = help_reply();
  EXPECT_EQ(help.title, "Ask with a ? or tell me with a /");
  EXPECT_EQ(help.bubble, help.title);
  EXPECT_FALSE(help.did);
  ASSERT_EQ(help.lines.size(), 20u);
  EXPECT_EQ(help.lines[0], "memory?  \u2014  which programs are using it, biggest first");
  EXPECT_EQ(help.lines[13],
            "/remind call Pell at 5pm  \u2014  a one-off reminder; the time can go anywhere");
  EXPECT_EQ(help.lines[19], "Anything else is saved as a note.");
}

TEST(ReplyJson, KeysInOrderAndAlwaysValid) {
  Reply r = string_reply("Hi \"you\"", {"a\nb", "\xc3"});
  r.did = true;
  EXPECT_EQ(reply_json(r),
            "{\"title\":\"Hi \\\"you\\\"\",\"lines\":[\"a\\nb\",\"\xef\xbf\xbd\"],"
            "\"bubble\":\"Hi \\\"you\\\"\",\"did\":true}");
  EXPECT_EQ(reply_json(Reply{}), R"({"title":"","lines":[],"bubble":"","did":false})");
}

}  // namespace
}  // namespace purrwick
