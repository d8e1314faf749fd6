// A machine for tests: its memory, processes and account name are public fields.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace purrwick::testing {

class FakeMachine : public Machine {
 public:
  std::optional<MemoryStatus> memory_status() override {
    std::lock_guard l(m);
    return memory;
  }
  std::optional<std::vector<ProcessMemory>> process_memory() override {
    std::lock_guard l(m);
    return processes;
  }
  std::optional<std::string> account_name() override {
    std::lock_guard l(m);
    return account;
  }

  std::mutex m;
  std::optional<MemoryStatus> memory = MemoryStatus{16ull << 30, 8ull << 30};
  std::optional<std::vector<ProcessMemory>> processes = std::vector<ProcessMemory>{};
  std::optional<std::string> account;
};

}  // namespace purrwick::testing
