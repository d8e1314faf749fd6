// The machine facts of a chat question, read through the Machine interface: the battery, the
// local disks and the processor load over half a second with the programs behind it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assistant/facts.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace purrwick {

inline constexpr Millis kCpuSampleGap{500};

// None when the power status cannot be read.
std::optional<BatteryFacts> read_battery(Machine& machine);
// The local disks with a size, by mount point.
std::vector<DriveFacts> local_drives(Machine& machine);

// One process's share of the interval, by the first sample; none when the process was not in
// it, now runs another program, or used less than 0.05 % of the machine.
struct TimedProgram {
  std::string name;
  std::uint64_t time = 0;
};
std::optional<ProcessShare> cpu_share(const std::map<std::uint32_t, TimedProgram>& first,
                                      std::uint64_t interval_total, std::uint32_t pid,
                                      const TimedProgram& second);

// Processor load between two samples kCpuSampleGap apart (the clock sleeps in between), with
// the six busiest programs, none above 100 %. Blocks: never call it with the state's lock held.
CpuFacts cpu_load(Machine& machine, Clock& clock);

}  // namespace purrwick
