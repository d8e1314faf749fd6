// The facts one chat question may need, gathered fresh for each question by the router and
// worded by compose_answer. A fact that could not be read is absent or empty, never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assistant/memory_report.h"
#include "core/weather_outcome.h"

namespace purrwick {

// One enabled watched site with its time today.
struct SiteRow {
  std::string url;  // as the user wrote it
  std::uint64_t used_seconds = 0;
  std::uint64_t budget_seconds = 0;
  bool operator==(const SiteRow&) const = default;
};

struct BatteryFacts {
  bool has_battery = false;
  bool percent_known = false;  // has_battery and percent <= 100
  std::uint8_t percent = 0;    // as reported; meaningful only when percent_known
  bool on_ac = false;
  bool charging = false;
  std::optional<std::uint32_t> minutes_left;
  bool operator==(const BatteryFacts&) const = default;
};

// One local disk. `name` is where it is mounted ("/", "/home").
struct DriveFacts {
  std::string name;
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;  // what the user can still write, as df counts it
  bool operator==(const DriveFacts&) const = default;
};

struct MemoryFacts {
  std::vector<AppMemory> apps;  // largest first
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

struct ProcessShare {
  std::string name;
  float percent = 0;  // of all processors together
  bool operator==(const ProcessShare&) const = default;
};

struct CpuFacts {
  std::uint8_t busy_percent = 0;  // 0..100
  std::vector<ProcessShare> top;  // largest first, at most 6
  bool operator==(const CpuFacts&) const = default;
};

struct AskFacts {
  std::vector<SiteRow> site_rows;
  std::vector<std::string> closed_titles;  // oldest first
  // The closes come from the activity trail, which is kept in memory since the program started
  // (its newest entries only): when that was, as the answer words it, and whether the trail
  // still holds every entry since then.
  std::string closed_since = "since I started";
  bool closed_complete = true;
  bool closes_tabs = true;  // close mode; in nag mode the cat only scolds
  std::optional<std::uint64_t> session_left;
  std::vector<std::string> note_texts;  // oldest first
  std::optional<BatteryFacts> battery;
  std::vector<DriveFacts> drives;
  std::optional<std::uint64_t> uptime_seconds;
  bool online = false;
  std::string greeting;
  std::optional<MemoryFacts> memory;      // only for memory questions
  std::optional<CpuFacts> cpu;            // only for processor questions
  std::optional<WeatherOutcome> weather;  // only for weather questions
};

}  // namespace purrwick
