/*
 * Checks the state a program starts with and the trail's stamps and length limit, on a fake clock
 * that stands still unless advanced.
 */
#include "core/shared.h"

#include <gtest/gtest.h>

#include "fakes/fake_clock.h"

namespace purrwick {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

TEST(SharedState, StartsEmptyWithTheLoadNoticesAndBothInstantsAtStart) {
  FakeClock clock;
  auto state = SharedState::create(clock, default_config(), "/cfg", {"a notice"});
  auto s = state->lock();
  EXPECT_TRUE(s->trail.empty());
  EXPECT_EQ(s->remaining, 0.0);
  EXPECT_FALSE(s->foreground);
  EXPECT_FALSE(s->matched);
  EXPECT_FALSE(s->snooze_until);
  EXPECT_EQ(s->repair_notes, std::vector<std::string>{"a notice"});
  EXPECT_EQ(s->config_dir, "/cfg");
  // The clock has not moved since create, so both instants must equal the present one exactly.
  EXPECT_EQ(s->started, clock.now());
  EXPECT_EQ(s->last_mouse_move, clock.now());
}

TEST(Trail, StampsCountWholeSecondsSinceStart) {
  struct Case {
    std::chrono::milliseconds after;
    const char* at;
  };
  // Minutes are not folded into hours, and part seconds are cut off, not rounded: 4530 s is 75 *
  // 60 + 30, so "+75:30", and 59.9 s stays "+0:59".
  for (const Case& c : {Case{0ms, "+0:00"}, Case{7s, "+0:07"}, Case{59'900ms, "+0:59"},
                        Case{3600s, "+60:00"}, Case{4530s, "+75:30"}, Case{24h, "+1440:00"}}) {
    FakeClock clock;
    auto state = SharedState::create(clock, default_config(), ".", {});
    clock.advance(c.after);
    auto s = state->lock();
    push_trail(*s, "snooze", "");
    ASSERT_EQ(s->trail.size(), 1u);
    EXPECT_EQ(s->trail[0], (TrailEntry{"snooze", "", "", c.at})) << c.after.count();
  }
}

TEST(Trail, KeepsTheNewestFortyInOrder) {
  FakeClock clock;
  auto state = SharedState::create(clock, default_config(), ".", {});
  auto s = state->lock();
  // Five entries more than fit: 1 to 5 drop off the front, leaving 6 to 45.
  for (int i = 1; i <= 45; ++i) push_trail(*s, "note", std::to_string(i));
  ASSERT_EQ(s->trail.size(), 40u);
  EXPECT_EQ(s->trail.front().detail, "6");
  EXPECT_EQ(s->trail.back().detail, "45");
}

}  // namespace
}  // namespace purrwick
