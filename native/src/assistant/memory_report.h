// Memory use grouped by program: the machine's totals, the largest programs by the summed
// private memory of their processes, and what the rest add up to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "text/process_name.h"

namespace purrwick {

struct AppMemory {
  std::string name;  // the program's friendly name
  std::uint64_t bytes = 0;
  std::uint32_t processes = 0;
  bool operator==(const AppMemory&) const = default;
};

struct MemoryReport {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  std::vector<AppMemory> apps;  // largest first, at most the limit asked for
  std::uint64_t other_bytes = 0;
  std::uint32_t other_processes = 0;
  bool operator==(const MemoryReport&) const = default;
};

// The machine's memory use now, naming at most `limit` programs. Never fails: what cannot be
// read counts nowhere.
MemoryReport memory_report(Machine& machine, std::size_t limit);
// {"totalBytes":..,"availableBytes":..,"apps":[{"name":..,"bytes":..,"processes":..}],
//  "otherBytes":..,"otherProcesses":..}
std::string memory_report_json(const MemoryReport& report);

// The friendly name of the program a process runs, from its image path; empty when the path
// has no file name.
std::string app_name(Machine& machine, std::string_view image_path);
// The display name of a program by its stem (ASCII letter case ignored); an unknown stem is
// returned unchanged.
std::string friendly_app_name(std::string_view stem);

}  // namespace purrwick
