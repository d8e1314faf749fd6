/*
 * Reads the battery, the disks and the processor load from the Machine and reduces them to plain
 * facts. The load is a difference of counters: cpu_load takes two system readings with two process
 * samples between them, and cpu_share matches the samples by process id. Shares are then added up
 * by program name and ranked. cpu_load sleeps between the samples, so its caller waits for at
 * least that long.
 */
#include "assistant/probes.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace purrwick {

namespace {

std::map<std::uint32_t, TimedProgram> process_sample(Machine& machine) {
  std::map<std::uint32_t, TimedProgram> sample;
  auto times = machine.process_times();
  if (!times) return sample;
  for (const ProcessTime& p : *times) {
    // Process id 0 is left out, so it cannot appear among the busiest programs.
    if (p.pid == 0) continue;
    std::string name = app_name(machine, p.image_path);
    if (name.empty()) continue;
    sample[p.pid] = TimedProgram{std::move(name), p.time};
  }
  return sample;
}

// Stops at zero, so a counter that went backwards does not wrap to a huge unsigned value.
std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

std::optional<BatteryFacts> read_battery(Machine& machine) {
  auto power = machine.power_status();
  if (!power) return std::nullopt;
  BatteryFacts b;
  b.has_battery = power->has_battery;
  // A reported level above 100 counts as unknown, though the raw value is still copied below.
  b.percent_known = b.has_battery && power->percent <= 100;
  b.percent = power->percent;
  b.on_ac = power->on_ac;
  b.charging = b.has_battery && power->charging;
  // Whole minutes, rounded down: 119 seconds gives 1.
  if (b.has_battery && power->seconds_left) b.minutes_left = *power->seconds_left / 60;
  return b;
}

std::vector<DriveFacts> local_drives(Machine& machine) {
  std::vector<DriveFacts> drives;
  for (VolumeSpace& v : machine.local_volumes()) {
    // Volumes that report no size are dropped, so a later division by the total cannot hit zero.
    if (v.total_bytes == 0) continue;
    drives.push_back({std::move(v.mount_point), v.total_bytes, v.free_bytes});
  }
  std::sort(drives.begin(), drives.end(),
            [](const DriveFacts& a, const DriveFacts& b) { return a.name < b.name; });
  return drives;
}

std::optional<ProcessShare> cpu_share(const std::map<std::uint32_t, TimedProgram>& first,
                                      std::uint64_t interval_total, std::uint32_t pid,
                                      const TimedProgram& second) {
  auto it = first.find(pid);
  // A process id can be reused during the gap; comparing names keeps a new program from being
  // charged against the old one's counter.
  if (it == first.end() || it->second.name != second.name) return std::nullopt;
  std::uint64_t delta = minus(second.time, it->second.time);
  float share = static_cast<float>(delta) * 100.0f /
                static_cast<float>(std::max<std::uint64_t>(interval_total, 1));
  // A delta of 4 in an interval of 10000 is 0.04 % and is dropped; 10 is 0.1 % and stays. Written
  // as a negation, the test would drop a NaN too.
  if (!(share >= 0.05f)) return std::nullopt;
  return ProcessShare{second.name, share};
}

CpuFacts cpu_load(Machine& machine, Clock& clock) {
  CpuFacts facts;
  auto a = machine.system_times();
  if (!a) return facts;
  // The process samples lie within the system interval, so no process counts time the
  // interval does not hold.
  auto first = process_sample(machine);
  clock.sleep_for(kCpuSampleGap);
  auto second = process_sample(machine);
  auto b = machine.system_times();
  if (!b) return facts;

  // Busy time comes from the interval as measured, so an interval in which no time passed
  // reads as idle; only the divisor is kept from zero.
  std::uint64_t elapsed = minus(b->total, a->total);
  std::uint64_t total = std::max<std::uint64_t>(elapsed, 1);
  std::uint64_t idle = minus(b->idle, a->idle);
  std::uint64_t busy = minus(elapsed, idle);
  __extension__ using Wide = unsigned __int128;
  // Adding half the divisor rounds to the nearest percent: busy 2 of 3 gives (200 + 1) / 3 = 67.
  // The 128-bit type keeps the multiplication by 100 from overflowing.
  Wide percent = (static_cast<Wide>(busy) * 100 + total / 2) / total;
  facts.busy_percent = static_cast<std::uint8_t>(std::min<Wide>(percent, 100));

  std::map<std::string, float> by_name;
  for (const auto& [pid, program] : second) {
    if (auto share = cpu_share(first, total, pid, program)) by_name[share->name] += share->percent;
  }
  std::vector<ProcessShare> shares;
  // Same-named processes together still use no more than the whole machine, whatever the
  // rounding of their separate counts.
  for (auto& [name, percent] : by_name) shares.push_back({name, std::min(percent, 100.0f)});
  // NaN compares false with everything and would break the ordering std::stable_sort relies on, so
  // it is ranked as 0.
  auto key = [](float v) { return std::isnan(v) ? 0.0f : v; };
  std::stable_sort(shares.begin(), shares.end(), [&](const ProcessShare& x, const ProcessShare& y) {
    if (key(x.percent) != key(y.percent)) return key(x.percent) > key(y.percent);
    return x.name < y.name;
  });
  if (shares.size() > 6) shares.resize(6);
  facts.top = std::move(shares);
  return facts;
}

}  // namespace purrwick
