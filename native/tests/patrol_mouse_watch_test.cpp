// The mouse-activity pass on a fake desktop and clock.
#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "fakes/fake_desktop.h"
#include "patrol/mouse_watch.h"

namespace purrwick::testing {
namespace {

class MouseWatchTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeDesktop desktop;
  MouseWatch state;
  bool type_along = true;
  int setting_reads = 0;
  std::vector<Instant> stamps;
  MouseHooks hooks{[this] {
                     ++setting_reads;
                     return type_along;
                   },
                   [this](Instant at) { stamps.push_back(at); }};

  void pass() { mouse_pass(state, desktop, clock, hooks); }
  void move_to(int x, int y) { desktop.cursor = PixelPoint{x, y}; }
};

TEST_F(MouseWatchTest, TheFirstPositionIsOnlyRememberedAndAOnePixelMoveStamps) {
  move_to(10, 10);
  pass();
  EXPECT_TRUE(stamps.empty());
  pass();
  EXPECT_TRUE(stamps.empty());  // unmoved
  move_to(11, 10);
  Instant before = clock.now();
  pass();
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_EQ(stamps[0], before);
  move_to(11, 9);
  pass();
  EXPECT_EQ(stamps.size(), 2u);
  EXPECT_EQ(clock.now() - before, Millis(60));  // 30 ms a pass while on
}

TEST_F(MouseWatchTest, TheSettingIsReadOnEverySixteenthPassWhileOn) {
  for (int i = 0; i < 33; ++i) pass();
  // Pass 1 (recheck), then passes whose counter is 16 and 32.
  EXPECT_EQ(setting_reads, 3);
  EXPECT_TRUE(stamps.empty());  // a still cursor writes nothing
}

TEST_F(MouseWatchTest, OffSleepsASecondForgetsThePositionAndIsNoticedWithinSixteenPasses) {
  move_to(1, 1);
  pass();
  type_along = false;
  int passes_until_off = 0;
  while (!state.recheck) {
    move_to(1 + passes_until_off, 1);
    pass();
    ++passes_until_off;
  }
  EXPECT_LE(passes_until_off, 16);
  size_t stamped = stamps.size();

  Instant before = clock.now();
  move_to(500, 500);
  pass();
  EXPECT_EQ(clock.now() - before, Millis(1000));
  // The pass that found the setting off and the one after it read no cursor.
  EXPECT_EQ(desktop.cursor_reads, passes_until_off);
  EXPECT_EQ(stamps.size(), stamped);

  // Back on: the first position after the off period is not a movement.
  type_along = true;
  move_to(600, 600);
  pass();
  EXPECT_EQ(stamps.size(), stamped);
  move_to(601, 600);
  pass();
  EXPECT_EQ(stamps.size(), stamped + 1);
}

TEST_F(MouseWatchTest, AFailedCursorReadKeepsTheLastPosition) {
  move_to(5, 5);
  pass();
  desktop.cursor.reset();
  pass();
  EXPECT_TRUE(stamps.empty());
  move_to(5, 5);
  pass();
  EXPECT_TRUE(stamps.empty());
  move_to(6, 5);
  pass();
  EXPECT_EQ(stamps.size(), 1u);
}

}  // namespace
}  // namespace purrwick::testing
