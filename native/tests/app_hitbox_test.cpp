/*
 * Drives the window that catches the mouse, using a fake host, desktop and clock in place of real
 * ones. The fixture creates the window from the app's own options; tests then feed it mouse inputs
 * through the host or call the placing functions directly. What comes out is read from the fakes:
 * recorded moves, counts of captures and releases, emitted events and posted tasks. Pointer
 * positions come from the fake desktop and not from the input, so a test sets the cursor before it
 * sends one.
 */
#include <gtest/gtest.h>

#include "app/hitbox.h"
#include "services_harness.h"

namespace purrwick::testing {
namespace {

using Placement = FakeHitbox::Placement;

// The references point into `h`, which therefore has to stay the first member. `box` is not owned
// here: the host holds the window, and the pointer is good for as long as it does.
struct HitboxTest : ::testing::Test {
  AppHarness h;
  FakeHost& host = h.host;
  FakeClock& clock = h.clock;
  FakeDesktop& desktop = h.desktop;
  Services& app = h.app;
  FakeHitbox* box = nullptr;
  HitboxTest() {
    desktop.area = WorkArea{0, 0, 1920, 1040};
    desktop.cursor = PixelPoint{640, 480};
    auto created = host.create_hitbox(hitbox_options(app));
    EXPECT_TRUE(created.ok());
    box = host.hitbox_window.get();
    // The dragging flag lives for the process: start every test released.
    host.hit(HitInput::LeftUp);
    // The release sent above may itself leave events and counts, so they are cleared before the
    // test starts.
    host.take_events();
    box->captures = box->releases = 0;
  }
};

TEST_F(HitboxTest, SpecNamesTheWindowAndParksIt) {
  const auto& options = box->options;
  EXPECT_EQ(options.window_class, "PurrwickHitbox");
  EXPECT_EQ(options.title, "Purrwick hitbox");
  EXPECT_EQ(options.x, -10000);
  EXPECT_EQ(options.y, -10000);
  EXPECT_EQ(options.width, 1);
  EXPECT_EQ(options.height, 1);
  EXPECT_EQ(options.alpha, 1);
}

struct PlaceCase {
  const char* name;
  WorkArea area;
  std::int32_t x, y, w, h;
  Placement expected;
};

// Positions count from the corner of the work area: x 40 in an area starting at -1280 gives -1240.
// Each side is capped at three quarters of the area, 1440 of 1920, but the cap never falls below
// 200, as for 240 wide, where three quarters would be 180. The box may leave the area by just its
// own size.
TEST_F(HitboxTest, PlaceHitboxCapsAndClamps) {
  const WorkArea full{0, 0, 1920, 1040};
  const PlaceCase cases[] = {
      {"parked by zero size", full, -10000, -10000, 0, 0, {-10000, -10000, 1, 1}},
      {"parked by a negative width", full, 100, 100, -5, 80, {-10000, -10000, 1, 1}},
      {"parked by a zero height", full, 100, 100, 80, 0, {-10000, -10000, 1, 1}},
      {"inside", full, 100, 200, 180, 150, {100, 200, 180, 150}},
      {"capped at three quarters", full, 10, 10, 1500, 900, {10, 10, 1440, 780}},
      {"small area caps at 200", WorkArea{0, 0, 240, 200}, 0, 0, 500, 500, {0, 0, 200, 200}},
      {"far left stops beside the area", full, -5000, 10, 300, 100, {-300, 10, 300, 100}},
      {"far right stops at the edge", full, 5000, 10, 300, 100, {1920, 10, 300, 100}},
      {"far up and down", full, 10, -5000, 100, 120, {10, -120, 100, 120}},
      {"below", full, 10, 9000, 100, 120, {10, 1040, 100, 120}},
      {"offset work area", WorkArea{-1280, 24, 1280, 1000}, 40, 50, 100, 100,
       {-1240, 74, 100, 100}},
      {"extremes do not overflow", WorkArea{2147483000, 0, 1920, 1040}, 2147483647, 0,
       2147483647, 10, {2147483647, 0, 1440, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.area = c.area;
    // With the list emptied, the comparison also proves that one call makes exactly one move.
    box->moves.clear();
    place_hitbox(app, c.x, c.y, c.w, c.h);
    EXPECT_EQ(box->moves, (std::vector<Placement>{c.expected}));
  }
}

// The fallback area is 1920 by 1080, hence the height of 810, which is three quarters of 1080.
TEST_F(HitboxTest, PlaceHitboxWithoutAWorkAreaUsesFullHd) {
  desktop.area.reset();
  place_hitbox(app, 9000, 9000, 2000, 2000);
  EXPECT_EQ(box->moves, (std::vector<Placement>{{1920, 1080, 1440, 810}}));
}

TEST_F(HitboxTest, NothingMovesBeforeTheWindowExists) {
  FakeHost bare;
  app.host = &bare;
  place_hitbox(app, 10, 10, 100, 100);
  move_hitbox(app, 10, 10, 100, 100);
  hitbox_input(app, HitInput::LeftDown);  // no window to capture for; events still go out
  hitbox_input(app, HitInput::LeftUp);
  EXPECT_EQ(bare.take_events().size(), 2u);
  // The fake notes a move even when it refuses it, so the attempt can be checked although it
  // failed.
  box->fail_move = true;
  app.host = &host;
  move_hitbox(app, 1, 2, 3, 4);  // a refused move is ignored
  EXPECT_EQ(box->moves.back(), (Placement{1, 2, 3, 4}));
}

// A second click arrives as a double press in place of a plain one. It must send both hit-down and
// hit-dbl, in that order, and take the capture again, so that each of the two releases has its own
// press.
TEST_F(HitboxTest, DoubleClickSequenceAndDrag) {
  const std::string at = R"({"x":640,"y":480})";
  host.hit(HitInput::Move);  // moves without a press send nothing
  EXPECT_TRUE(host.take_events().empty());

  host.hit(HitInput::LeftDown);
  EXPECT_TRUE(box->captured);
  EXPECT_TRUE(hitbox_dragging());
  desktop.cursor = PixelPoint{-20, 3000};  // outside the box: the capture keeps moves coming
  host.hit(HitInput::Move);
  const std::string away = R"({"x":-20,"y":3000})";
  host.hit(HitInput::LeftUp);
  EXPECT_FALSE(box->captured);
  EXPECT_FALSE(hitbox_dragging());
  desktop.cursor = PixelPoint{640, 480};
  host.hit(HitInput::LeftDouble);
  host.hit(HitInput::LeftUp);
  host.hit(HitInput::Move);

  EXPECT_EQ(host.take_events(), (std::vector<EmittedEvent>{
                                    {"*", "hit-down", at},
                                    {"*", "hit-move", away},
                                    {"*", "hit-up", away},
                                    {"*", "hit-down", at},
                                    {"*", "hit-dbl", at},
                                    {"*", "hit-up", at},
                                }));
  EXPECT_EQ(box->captures, 2);
  EXPECT_EQ(box->releases, 2);
}

// Without a position there is nothing to put in an event, so none of the three inputs sends one.
TEST_F(HitboxTest, NoEventWhenThePointerCannotBeRead) {
  desktop.cursor.reset();
  host.hit(HitInput::LeftDown);
  host.hit(HitInput::Move);
  host.hit(HitInput::LeftUp);
  EXPECT_TRUE(host.take_events().empty());
  EXPECT_EQ(box->captures, 1);  // the window procedure itself still ran
}

TEST_F(HitboxTest, RightReleaseOpensSettingsAfter120Ms) {
  host.hit(HitInput::RightDown);
  EXPECT_TRUE(host.posted.empty());
  const Instant start = clock.now();
  host.hit(HitInput::RightUp);
  // The 120 milliseconds pass within the handling of the release itself. The window is not opened
  // there but posted to the host, so it appears only once the posted task runs.
  EXPECT_EQ(clock.now() - start, Millis(120));
  EXPECT_EQ(host.find("settings"), nullptr);
  EXPECT_EQ(host.run_posted(), 1);
  EXPECT_NE(host.find("settings"), nullptr);
  EXPECT_TRUE(host.take_events().empty());
}

}  // namespace
}  // namespace purrwick::testing
