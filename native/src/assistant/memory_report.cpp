/*
 * Sums private memory per program and turns the result into JSON. Each process path becomes a
 * stem, then the machine's canonical name, then a display name, and that last name is the grouping
 * key. The groups are sorted, the first ones are kept by name and the rest are folded into the
 * "other" counts. A failed read leaves its part of the report at zero or empty.
 */
#include "assistant/memory_report.h"

#include <algorithm>
#include <map>
#include <utility>

#include "json/record.h"
#include "text/unicode.h"

namespace purrwick {
namespace json {

template <>
struct RecordTraits<AppMemory> {
  // The quoted strings below are the JSON keys, kept apart from the member names, so renaming a
  // member leaves the JSON as it is.
  static constexpr std::string_view name = "AppMemory";
  static constexpr auto fields = std::to_array({
      field<&AppMemory::name>("name", kRequired),
      field<&AppMemory::bytes>("bytes", kRequired),
      field<&AppMemory::processes>("processes", kRequired),
  });
};

template <>
struct RecordTraits<MemoryReport> {
  static constexpr std::string_view name = "MemoryReport";
  static constexpr auto fields = std::to_array({
      field<&MemoryReport::total_bytes>("totalBytes", kRequired),
      field<&MemoryReport::available_bytes>("availableBytes", kRequired),
      field<&MemoryReport::apps>("apps", kRequired),
      field<&MemoryReport::other_bytes>("otherBytes", kRequired),
      field<&MemoryReport::other_processes>("otherProcesses", kRequired),
  });
};

}  // namespace json

std::string friendly_app_name(std::string_view stem) {
  // Keys must be in lower case, because the stem is lower-cased before the lookup. Several stems
  // may share one display name, and memory_report then counts them as one program: "olk" and
  // "outlook" both end up under "Outlook".
  static const std::map<std::string, std::string, std::less<>> kNames = {
      {"olk", "Outlook"},
      {"dwm", "Windows desktop"},
      {"code", "VS Code"},
      {"brave", "Brave"},
      {"teams", "Teams"},
      {"slack", "Slack"},
      {"excel", "Excel"},
      {"steam", "Steam"},
      {"chrome", "Chrome"},
      {"msedge", "Edge"},
      {"firefox", "Firefox"},
      {"discord", "Discord"},
      {"spotify", "Spotify"},
      {"outlook", "Outlook"},
      {"winword", "Word"},
      {"ms-teams", "Teams"},
      {"explorer", "Explorer"},
      {"powerpnt", "PowerPoint"},
      {"purrwick", "Purrwick"},
      {"onedrive", "OneDrive"},
      {"searchhost", "Windows shell"},
      {"msedgewebview2", "WebView2 apps"},
      {"shellexperiencehost", "Windows shell"},
      {"startmenuexperiencehost", "Windows shell"},
  };
  auto it = kNames.find(ascii_lower(stem));
  return it == kNames.end() ? std::string(stem) : it->second;
}

std::string app_name(Machine& machine, std::string_view image_path) {
  std::string stem = process_image_stem(image_path);
  if (stem.empty()) return {};
  return friendly_app_name(machine.canonical_process_name(std::move(stem)));
}

MemoryReport memory_report(Machine& machine, std::size_t limit) {
  MemoryReport report;
  if (auto status = machine.memory_status()) {
    report.total_bytes = status->total_bytes;
    report.available_bytes = status->available_bytes;
  }
  auto processes = machine.process_memory();
  // The totals read above are kept even when the process list is not available.
  if (!processes) return report;

  // Grouped by the friendly name, compared byte for byte.
  std::map<std::string, AppMemory> groups;
  for (const ProcessMemory& p : *processes) {
    std::string name = app_name(machine, p.image_path);
    if (name.empty()) continue;
    // A new name starts a zeroed group. The lookup has to come before the move on the next line,
    // which empties the name.
    AppMemory& group = groups[name];
    group.name = std::move(name);
    group.bytes += p.private_bytes;
    group.processes += 1;
  }
  std::vector<AppMemory> sorted;
  sorted.reserve(groups.size());
  for (auto& [name, group] : groups) sorted.push_back(std::move(group));
  std::stable_sort(sorted.begin(), sorted.end(), [](const AppMemory& a, const AppMemory& b) {
    // Names are unique after grouping, so breaking ties by name gives a fully fixed order.
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return a.name < b.name;
  });

  // With 8 groups and a limit of 6, the last two go into the "other" sums; a limit above the group
  // count names them all and leaves those sums at zero.
  std::size_t named = std::min(limit, sorted.size());
  for (std::size_t i = named; i < sorted.size(); ++i) {
    report.other_bytes += sorted[i].bytes;
    report.other_processes += sorted[i].processes;  // 32-bit, wrapping
  }
  sorted.resize(named);
  report.apps = std::move(sorted);
  return report;
}

std::string memory_report_json(const MemoryReport& report) { return json::to_json(report); }

}  // namespace purrwick
