// The fakes are shared by every room's tests; this keeps them compiling on their own.
#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_host.h"

namespace purrwick::testing {

TEST(FakeClock, SleepingAdvancesTime) {
  FakeClock clock;
  Instant start = clock.now();
  clock.sleep_for(Millis(1500));
  EXPECT_EQ(clock.now() - start, Millis(1500));
}

TEST(FakeHost, PostedWorkRunsOnlyWhenTheLoopRuns) {
  FakeHost host;
  int ran = 0;
  ASSERT_TRUE(host.post_to_main([&] { ++ran; }));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(host.run_posted(), 1);
  EXPECT_EQ(ran, 1);
  host.loop_gone = true;
  EXPECT_FALSE(host.post_to_main([&] { ++ran; }));
}

}  // namespace purrwick::testing
