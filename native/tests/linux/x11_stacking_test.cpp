// Where the overlay and the hit-box go in the root's stacking: above every managed window, and
// below the program's own always-on-top popup only while that popup is the topmost of them.
#include <gtest/gtest.h>

#include <map>

#include "linux/host/overlay/x11_stacking.h"

namespace purrwick::testing {
namespace {

using linux_platform::place_ours;
using linux_platform::StackedWindow;

// Window ids: 1-9 managed windows, 10 and 11 ours, 20 the note's frame, 30 a menu.
constexpr unsigned long kOverlay = 10, kHitbox = 11, kNote = 20, kMenu = 30;

TEST(X11Stacking, OursGoBelowTheNoteOnlyWhileItIsTheTopManagedWindow) {
  const std::map<unsigned long, StackedWindow> kinds = {
      {1, {true, false}}, {2, {true, false}}, {3, {false, false}},  // 3 is unmapped
      {kNote, {true, false}}, {kMenu, {true, true}},
      {kOverlay, {true, true}}, {kHitbox, {true, true}},
  };
  struct Case {
    const char* what;
    std::vector<unsigned long> bottom_first;
    std::vector<unsigned long> over;
    unsigned long below;
  };
  const Case cases[] = {
      {"no popup shown: the top", {1, 2, kOverlay, kHitbox}, {}, 0},
      {"the popup on top: just below it", {1, kOverlay, kHitbox, 2, kNote}, {kNote}, kNote},
      {"a menu and an unmapped window above the popup are passed over",
       {1, kNote, 3, kMenu, kOverlay, kHitbox}, {kNote}, kNote},
      {"another window above the popup: the top, over both", {1, kNote, 2, kOverlay}, {kNote}, 0},
      {"already just below the popup", {1, 2, kOverlay, kHitbox, kNote}, {kNote}, kNote},
  };
  for (const Case& c : cases) {
    std::vector<unsigned long> asked;
    const auto describe = [&](unsigned long w) {
      asked.push_back(w);
      return kinds.at(w);
    };
    EXPECT_EQ(place_ours(c.bottom_first, describe, {kOverlay, kHitbox}, c.over), c.below)
        << c.what;
    for (unsigned long w : asked) EXPECT_NE(w, kOverlay) << c.what << ": ours are not asked of";
  }
}

}  // namespace
}  // namespace purrwick::testing
