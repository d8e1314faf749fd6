// The machine read from /proc: physical memory from meminfo, and every process whose image
// the program may read, with its private memory (anonymous resident plus swapped pages, the
// closest match of a private commit charge). Processes of other users, which /proc does not
// let an ordinary user inspect, and kernel threads, which have no image, are left out.
#pragma once

#include <string>

#include "platform/machine.h"

namespace purrwick::linux_platform {

class ProcMachine : public Machine {
 public:
  explicit ProcMachine(std::string proc_root = "/proc") : root_(std::move(proc_root)) {}

  std::optional<MemoryStatus> memory_status() override;
  std::optional<std::vector<ProcessMemory>> process_memory() override;
  // Browser images under their Linux names (firefox-esr, google-chrome, ...) count as the
  // browser.
  std::string canonical_process_name(std::string name) override;
  // USERNAME as on other systems; where the session does not set it, USER.
  std::optional<std::string> account_name() override;

 private:
  std::string root_;
};

// The executable a process runs, as /proc/PID/exe names it, without the " (deleted)" the
// kernel appends once the file is gone; empty when it cannot be read.
std::string proc_image_path(const std::string& proc_root, std::uint32_t pid);

}  // namespace purrwick::linux_platform
