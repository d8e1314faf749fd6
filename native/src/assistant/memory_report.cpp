#include "assistant/memory_report.h"

#include <algorithm>
#include <map>
#include <utility>

#include "json/writer.h"
#include "text/unicode.h"

namespace purrwick {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string process_image_stem(std::string_view image_path) {
  std::string path = repair_utf8(image_path);
  std::string_view name = path;
  if (auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (name.size() >= 4 && ascii_lower(name.substr(name.size() - 4)) == ".exe") {
    name.remove_suffix(4);
  }
  return std::string(name);
}

std::string friendly_app_name(std::string_view stem) {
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

MemoryReport memory_report(Machine& machine, std::size_t limit) {
  MemoryReport report;
  if (auto status = machine.memory_status()) {
    report.total_bytes = status->total_bytes;
    report.available_bytes = status->available_bytes;
  }
  auto processes = machine.process_memory();
  if (!processes) return report;

  // Grouped by the friendly name, compared byte for byte.
  std::map<std::string, AppMemory> groups;
  for (const ProcessMemory& p : *processes) {
    std::string stem = process_image_stem(p.image_path);
    if (stem.empty()) continue;
    std::string name = friendly_app_name(machine.canonical_process_name(std::move(stem)));
    AppMemory& group = groups[name];
    group.name = std::move(name);
    group.bytes += p.private_bytes;
    group.processes += 1;
  }
  std::vector<AppMemory> sorted;
  sorted.reserve(groups.size());
  for (auto& [name, group] : groups) sorted.push_back(std::move(group));
  std::stable_sort(sorted.begin(), sorted.end(), [](const AppMemory& a, const AppMemory& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return a.name < b.name;
  });

  std::size_t named = std::min(limit, sorted.size());
  for (std::size_t i = named; i < sorted.size(); ++i) {
    report.other_bytes += sorted[i].bytes;
    report.other_processes += sorted[i].processes;  // 32-bit, wrapping
  }
  sorted.resize(named);
  report.apps = std::move(sorted);
  return report;
}

std::string memory_report_json(const MemoryReport& report) {
  json::Writer w;
  w.begin_object();
  w.key("totalBytes").value(report.total_bytes);
  w.key("availableBytes").value(report.available_bytes);
  w.key("apps").begin_array();
  for (const AppMemory& app : report.apps) {
    w.begin_object();
    w.key("name").value(app.name);
    w.key("bytes").value(app.bytes);
    w.key("processes").value(app.processes);
    w.end_object();
  }
  w.end_array();
  w.key("otherBytes").value(report.other_bytes);
  w.key("otherProcesses").value(report.other_processes);
  w.end_object();
  return w.take();
}

}  // namespace purrwick
