// The machine as the program reads it: physical memory, the processes with their private
// memory, and the signed-in account's name. Every answer is read afresh; failures are neutral
// values, never errors. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace purrwick {

struct MemoryStatus {
  std::uint64_t total_bytes = 0;      // installed physical memory
  std::uint64_t available_bytes = 0;  // available physical memory
};

// One process whose image path and private memory could both be read.
struct ProcessMemory {
  std::uint32_t pid = 0;
  std::string image_path;  // full path of the executable image
  std::uint64_t private_bytes = 0;
};

class Machine {
 public:
  virtual ~Machine() = default;

  // None when the system does not tell.
  virtual std::optional<MemoryStatus> memory_status() = 0;
  // Every process the caller may inspect; a process that cannot be read is left out. None when
  // the processes cannot be listed at all.
  virtual std::optional<std::vector<ProcessMemory>> process_memory() = 0;
  // A process name (image file name without folder) as the portable name tables know it: a
  // platform whose programs ship under other image names maps them here.
  virtual std::string canonical_process_name(std::string name) { return name; }
  // The signed-in account's name as the environment gives it; none when it is not set.
  virtual std::optional<std::string> account_name() = 0;
};

}  // namespace purrwick
