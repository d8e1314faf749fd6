// The machine as the program reads it: physical memory, the processes with their private
// memory and processor time, the processors' busy and idle time, the battery, the local disks,
// the time since start, whether a network route exists, and the signed-in account's name.
// Every answer is read afresh; failures are neutral values, never errors. Safe to call from any
// thread. None of these blocks for long: a disk that could hang (network, user-space file
// systems) is never looked at.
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

// Processor time of the whole machine, idle included, in one platform unit (the same unit as
// ProcessTime::time).
struct SystemTimes {
  std::uint64_t idle = 0;
  std::uint64_t total = 0;
};

// One process whose image path and processor time could both be read.
struct ProcessTime {
  std::uint32_t pid = 0;
  std::string image_path;
  std::uint64_t time = 0;  // user + system time since the process started
};

// The power supply as the system reports it.
struct PowerStatus {
  bool has_battery = false;
  std::uint8_t percent = 255;  // charge level; above 100 when unknown
  bool on_ac = false;          // running from the mains
  bool charging = false;
  std::optional<std::uint32_t> seconds_left;  // on battery, when the system estimates it
};

// One local disk file system, by where it is mounted.
struct VolumeSpace {
  std::string mount_point;
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;  // what the user can still write (blocks kept back left out)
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

  // None when the system does not tell.
  virtual std::optional<SystemTimes> system_times() = 0;
  // Like process_memory, with processor time instead of memory.
  virtual std::optional<std::vector<ProcessTime>> process_times() = 0;
  // None when the power status cannot be read at all.
  virtual std::optional<PowerStatus> power_status() = 0;
  // The local disk file systems with a size, each once, by mount point in byte order; never a
  // network, user-space or removable one.
  virtual std::vector<VolumeSpace> local_volumes() = 0;
  // Whole seconds since the system started; none when it does not tell.
  virtual std::optional<std::uint64_t> uptime_seconds() = 0;
  // Whether the system has a route to the internet (a default route on a network interface);
  // no request is made.
  virtual bool internet_connected() = 0;
};

}  // namespace purrwick
