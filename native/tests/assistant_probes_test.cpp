// The machine facts behind the chat's answers: processor load over two samples, the battery
// mapping and the disk list, on a fake machine and a fake clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assistant/probes.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_machine.h"

namespace purrwick {
namespace {

using testing::FakeClock;
using testing::FakeMachine;

// A machine whose second processor sample is `second` with the process times `later`, both
// from the second read of the process times on.
void second_sample(FakeMachine& machine, SystemTimes second, std::vector<ProcessTime> later) {
  auto reads = std::make_shared<int>(0);
  machine.on_probe = [&machine, second, later, reads](std::string_view what) {
    if (what != "process_times" || ++*reads != 2) return;
    std::lock_guard l(machine.m);
    machine.system = second;
    machine.times = later;
  };
}

TEST(CpuLoad, SharesOfTheIntervalByProgram) {
  FakeMachine machine;
  FakeClock clock;
  machine.system = SystemTimes{1000, 10000};
  machine.times = std::vector<ProcessTime>{{1, "/opt/google/chrome/chrome", 100},
                                           {2, "/usr/bin/Chrome.EXE", 0},
                                           {3, "/usr/bin/tool", 50},
                                           {4, "/usr/bin/tiny", 0},
                                           {5, "/usr/bin/edge", 0},
                                           {0, "/idle", 0}};
  second_sample(machine, SystemTimes{6000, 20000},
                {{1, "/opt/google/chrome/chrome", 1100},  // 10 %
                 {2, "/usr/bin/Chrome.EXE", 500},         // 5 %: one program with pid 1
                 {3, "/usr/bin/other", 9000},             // the id now runs something else
                 {4, "/usr/bin/tiny", 4},                 // 0.04 %: dropped
                 {5, "/usr/bin/edge", 5},                 // 0.05 %: kept
                 {6, "/usr/bin/newcomer", 5000},          // not in the first sample
                 {0, "/idle", 5000}});
  CpuFacts facts = cpu_load(machine, clock);
  EXPECT_EQ(clock.sleeps(), 1);
  EXPECT_EQ(facts.busy_percent, 50);
  ASSERT_EQ(facts.top.size(), 2u);
  EXPECT_EQ(facts.top[0].name, "Chrome");
  EXPECT_FLOAT_EQ(facts.top[0].percent, 15.0f);
  EXPECT_EQ(facts.top[1].name, "edge");
  EXPECT_FLOAT_EQ(facts.top[1].percent, 0.05f);
}

TEST(CpuLoad, AtMostSixLargestFirstTiesByName) {
  FakeMachine machine;
  FakeClock clock;
  std::vector<ProcessTime> first, later;
  const char* names[] = {"b", "a", "c", "d", "e", "f", "g", "h"};
  for (std::uint32_t i = 0; i < 8; ++i) {
    first.push_back({i + 1, std::string("/bin/") + names[i], 0});
    later.push_back({i + 1, std::string("/bin/") + names[i], i < 2 ? 100u : 10u * (i + 1)});
  }
  machine.times = first;
  second_sample(machine, SystemTimes{0, 1000}, later);
  CpuFacts facts = cpu_load(machine, clock);
  EXPECT_EQ(facts.busy_percent, 100);
  std::vector<std::string> order;
  for (auto& p : facts.top) order.push_back(p.name);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "h", "g", "f", "e"}));
}

TEST(CpuLoad, NoShareAboveTheWhole) {
  // Two compilers that kept every processor busy, each counted a little over half: together
  // they are at most the whole machine.
  FakeMachine machine;
  FakeClock clock;
  machine.times =
      std::vector<ProcessTime>{{7, "/usr/lib/gcc/cc1plus", 0}, {8, "/usr/lib/gcc/cc1plus", 0}};
  second_sample(machine, SystemTimes{0, 1000},
                {{7, "/usr/lib/gcc/cc1plus", 520}, {8, "/usr/lib/gcc/cc1plus", 510}});
  CpuFacts facts = cpu_load(machine, clock);
  ASSERT_EQ(facts.top.size(), 1u);
  EXPECT_EQ(facts.top[0].name, "cc1plus");
  EXPECT_EQ(facts.top[0].percent, 100.0f);
}

TEST(CpuLoad, TheProcessesAreReadWithinTheSystemInterval) {
  // Time runs on while the machine is read, here one fully busy processor, and the second
  // process list takes long to read: a process read after the system's second sample would
  // count time the interval does not hold.
  FakeMachine machine;
  FakeClock clock;
  int process_reads = 0;
  std::uint64_t now = 0;
  machine.on_probe = [&](std::string_view what) {
    const bool slow = what == "process_times" && ++process_reads == 2;
    now += slow ? 300 : 10;
    std::lock_guard l(machine.m);
    machine.system = SystemTimes{0, now};
    machine.times = std::vector<ProcessTime>{{9, "/usr/bin/busy", now}};
  };
  CpuFacts facts = cpu_load(machine, clock);
  ASSERT_EQ(facts.top.size(), 1u);
  // The interval runs from 10 to 330, the process is seen from 20 to 320.
  EXPECT_FLOAT_EQ(facts.top[0].percent, 300.0f * 100 / 320);
}

TEST(CpuLoad, FailedOrEmptySamples) {
  FakeMachine machine;
  FakeClock clock;
  machine.system.reset();
  EXPECT_EQ(cpu_load(machine, clock), CpuFacts{});
  EXPECT_EQ(clock.sleeps(), 0);  // no pause when the first sample fails

  machine.system = SystemTimes{5, 5};  // no time passes: the interval counts as 1
  machine.times.reset();
  EXPECT_EQ(cpu_load(machine, clock), CpuFacts{});
  EXPECT_EQ(clock.sleeps(), 1);

  machine.system = SystemTimes{10, 10};
  machine.on_probe = [&](std::string_view what) {
    if (what == "system_times" && machine.system_time_reads == 1) machine.system.reset();
  };
  EXPECT_EQ(cpu_load(machine, clock), CpuFacts{});
}

TEST(ReadBattery, MapsThePowerStatus) {
  FakeMachine machine;
  struct Case {
    std::optional<PowerStatus> power;
    std::optional<BatteryFacts> want;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {PowerStatus{false, 255, true, true, 60}, BatteryFacts{false, false, 255, true, false, {}}},
      {PowerStatus{true, 80, false, false, 5400}, BatteryFacts{true, true, 80, false, false, 90}},
      {PowerStatus{true, 255, true, true, {}}, BatteryFacts{true, false, 255, true, true, {}}},
      {PowerStatus{true, 100, true, false, 59}, BatteryFacts{true, true, 100, true, false, 0}},
  };
  for (const Case& c : cases) {
    machine.power = c.power;
    EXPECT_EQ(read_battery(machine), c.want);
  }
}

TEST(LocalDrives, SizedOnesByMountPoint) {
  FakeMachine machine;
  machine.volumes = {{"/srv", 10, 5}, {"/", 100, 50}, {"/empty", 0, 0}, {"/home", 7, 1}};
  EXPECT_EQ(local_drives(machine),
            (std::vector<DriveFacts>{{"/", 100, 50}, {"/home", 7, 1}, {"/srv", 10, 5}}));
}

}  // namespace
}  // namespace purrwick
