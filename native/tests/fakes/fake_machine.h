// A machine for tests: every answer is a public field. `on_probe`, when set, runs before each
// read with the read's name ("system_times", "power_status", ...), outside the fake's lock, so
// a test can change the figures between two samples, look at the caller's state or throw.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace purrwick::testing {

class FakeMachine : public Machine {
 public:
  std::optional<MemoryStatus> memory_status() override {
    probe("memory_status");
    std::lock_guard l(m);
    return memory;
  }
  std::optional<std::vector<ProcessMemory>> process_memory() override {
    probe("process_memory");
    std::lock_guard l(m);
    return processes;
  }
  std::optional<std::string> account_name() override {
    probe("account_name");
    std::lock_guard l(m);
    return account;
  }
  std::optional<SystemTimes> system_times() override {
    probe("system_times");
    std::lock_guard l(m);
    ++system_time_reads;
    return system;
  }
  std::optional<std::vector<ProcessTime>> process_times() override {
    probe("process_times");
    std::lock_guard l(m);
    return times;
  }
  std::optional<PowerStatus> power_status() override {
    probe("power_status");
    std::lock_guard l(m);
    return power;
  }
  std::vector<VolumeSpace> local_volumes() override {
    probe("local_volumes");
    std::lock_guard l(m);
    return volumes;
  }
  std::optional<std::uint64_t> uptime_seconds() override {
    probe("uptime_seconds");
    std::lock_guard l(m);
    return uptime;
  }
  bool internet_connected() override {
    probe("internet_connected");
    std::lock_guard l(m);
    return connected;
  }

  void probe(std::string_view name) {
    std::function<void(std::string_view)> hook;
    {
      std::lock_guard l(m);
      hook = on_probe;
    }
    if (hook) hook(name);
  }

  std::mutex m;
  std::optional<MemoryStatus> memory = MemoryStatus{16ull << 30, 8ull << 30};
  std::optional<std::vector<ProcessMemory>> processes = std::vector<ProcessMemory>{};
  std::optional<std::string> account;
  std::optional<SystemTimes> system = SystemTimes{0, 0};
  std::function<void(std::string_view)> on_probe;
  int system_time_reads = 0;
  std::optional<std::vector<ProcessTime>> times = std::vector<ProcessTime>{};
  std::optional<PowerStatus> power = PowerStatus{};
  std::vector<VolumeSpace> volumes;
  std::optional<std::uint64_t> uptime = 3600;
  bool connected = true;
};

}  // namespace purrwick::testing
