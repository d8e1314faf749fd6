// The fakes are shared by every folder's tests; this keeps them compiling on their own.
#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_clock.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_host.h"
#include "fakes/fake_services.h"
#include "fakes/fake_sound.h"
#include "fakes/fake_threads.h"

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
  // Posting queues the work, so ran stays 0 until this call runs it and returns how many pieces it
  // ran.
  EXPECT_EQ(host.run_posted(), 1);
  EXPECT_EQ(ran, 1);
  host.loop_gone = true;
  EXPECT_FALSE(host.post_to_main([&] { ++ran; }));
}

TEST(FakeHost, HitboxCallsOffTheMainThreadFailAsInTheRealHost) {
  FakeHost host;
  auto box = host.create_hitbox(HitboxOptions{});
  ASSERT_TRUE(box.ok());
  Status moved, captured;
  // The join comes before the checks, so the results need no lock. The result of release_pointer
  // is not kept, so its refusal shows in the releases count.
  std::thread([&] {
    moved = (*box)->move(1, 2, 3, 4);
    captured = (*box)->capture_pointer();
    (*box)->release_pointer();
  }).join();
  EXPECT_FALSE(moved.ok());
  EXPECT_FALSE(captured.ok());
  EXPECT_TRUE(host.hitbox_window->moves.empty());
  EXPECT_EQ(host.hitbox_window->releases, 0);
  // The same move succeeds on the test's own thread, so the failure above came from the thread and
  // not from the arguments.
  EXPECT_TRUE((*box)->move(1, 2, 3, 4).ok());
}

TEST(FakeThreads, RunInlineHoldOrRefuse) {
  FakeThreads threads;
  int ran = 0;
  EXPECT_TRUE(threads.start_short_lived([&] { ++ran; }).ok());
  EXPECT_TRUE(threads.start_long_lived([&] { ++ran; }).ok());
  EXPECT_EQ(ran, 2);
  threads.hold = true;
  EXPECT_TRUE(threads.start_short_lived([&] { ++ran; }).ok());
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(threads.run_held(), 1);
  EXPECT_EQ(ran, 3);
  // Three starts have gone before, so the next raises the count to 4; 4 < 4 is false and it is
  // refused. The refusal comes before the look at hold, so the work is not kept either.
  threads.refuse_from = 4;
  EXPECT_FALSE(threads.start_short_lived([&] { ++ran; }).ok());
  EXPECT_EQ(ran, 3);
}

}  // namespace purrwick::testing
