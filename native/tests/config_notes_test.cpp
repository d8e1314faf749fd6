// The notes store: trimming, bounds, removal by exact pair, stamps.
#include <gtest/gtest.h>

#include <string>

#include "config/notes.h"

namespace purrwick {
namespace {

// Drives the note functions on plain in-memory vectors, passing stamps in as text so that no clock
// is involved.
TEST(Notes, Append) {
  std::vector<Note> notes;
  // U+3000, the ideographic space, is trimmed like ASCII blanks, and a text with nothing left is
  // refused.
  EXPECT_FALSE(append_note(notes, " \n\t\u3000 ", "t"));
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(append_note(notes, "  line one\nline two \n", "t"));
  EXPECT_EQ(notes.back().text, "line one\nline two");
  std::string long_text(4005, 'x');
  EXPECT_TRUE(append_note(notes, long_text, "t"));
  EXPECT_EQ(notes.back().text.size(), 4000u);
  std::string wide;
  for (int i = 0; i < 4000; ++i) wide += "é";
  EXPECT_TRUE(append_note(notes, wide, "t"));
  // 4000 two-byte characters take 8000 bytes and survive whole, so the limit counts characters.
  EXPECT_EQ(notes.back().text, wide);
  // A text cut to 4000 characters is not trimmed again.
  EXPECT_TRUE(append_note(notes, std::string(3999, 'y') + "  z", "t"));
  // The input has 4002 characters; the cut drops the second space and the z, leaving one trailing
  // space.
  EXPECT_EQ(notes.back().text, std::string(3999, 'y') + " ");
}

TEST(Notes, BoundedToTheNewestThousand) {
  std::vector<Note> notes;
  for (int i = 0; i < 1000; ++i) notes.push_back(Note{std::to_string(i), "t"});
  EXPECT_TRUE(append_note(notes, "new", "t"));
  ASSERT_EQ(notes.size(), 1000u);
  // The notes were "0" to "999", so the oldest one made room.
  EXPECT_EQ(notes.front().text, "1");
  EXPECT_EQ(notes.back().text, "new");
}

TEST(Notes, RemoveFirstExactMatch) {
  std::vector<Note> notes{{"a", "1"}, {"same", "2"}, {"b", "3"}, {"same", "2"}};
  // The stamp comes before the text, and both must match exactly, including case and blanks.
  EXPECT_FALSE(remove_note(notes, "2", "Same"));
  EXPECT_FALSE(remove_note(notes, "2 ", "same"));
  EXPECT_TRUE(remove_note(notes, "2", "same"));
  EXPECT_EQ(notes, (std::vector<Note>{{"a", "1"}, {"b", "3"}, {"same", "2"}}));
}

TEST(Notes, LocalStamp) {
  EXPECT_EQ(local_stamp(LocalTime{2025, 3, 3, 9, 5, 59}), "2025-03-03T09:05");
  // The year is padded to four digits and the seconds are dropped.
  EXPECT_EQ(local_stamp(LocalTime{987, 12, 31, 23, 0, 0}), "0987-12-31T23:00");
}

}  // namespace
}  // namespace purrwick
