// The foreground-window record the watcher samples, and the intervention payload it sends when
// a watched site's budget is used up. Both cross to the pages as compact JSON with their keys in
// declaration order; the overlay hands a bust's target back unchanged to `act`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/services.h"
#include "util/result.h"

namespace purrwick {

// One sampled foreground window. Written {"hwnd":..,"pid":..,"proc":..,"title":..,"url":..}.
struct Snapshot {
  // The X11 window id (the JSON key is "hwnd"), or, negative, an accessibility frame that no
  // window id names (platform/accessibility.h).
  WindowId window = 0;
  std::uint32_t pid = 0;
  std::string proc;  // image file name without folder (and without a Windows-style ".exe")
  std::string title;
  std::string url;  // the browser's address; empty when not a browser or unread
  bool operator==(const Snapshot&) const = default;
};

// Whether `seen` shows the page `sent` was read from: the same window and the same address. A
// page may retitle itself (a loading tab, an unread count) and stay the page; where there is
// no address (not a browser) or it could not be read (`addresses_known` false), the title tells.
bool shows_same_page(const Snapshot& sent, const Snapshot& seen, bool addresses_known);

// A point in physical pixels from the work area's top-left corner.
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// The payload of the "bust" event.
struct Bust {
  std::string label;  // the matched site's url as written in the configuration
  Snapshot target;
  std::string mode;  // the configuration's mode as stored
  std::uint64_t countdown = 0;
  std::optional<double> window_center_x;  // null when absent or not finite
  std::optional<Point> close_point;
  bool operator==(const Bust&) const = default;
};

std::string snapshot_to_json(const Snapshot& snapshot);
std::string bust_to_json(const Bust& bust);

// Reads a Snapshot from a parsed value: an object with all five keys (unknown keys skipped,
// a repeated key an error) or an array of exactly the five values in order. The JSON reader's
// messages, with "struct Snapshot" as the record's name.
Result<Snapshot> snapshot_from_value(const nlohmann::json& value);

// Sends "bust" with the payload to every window; the host's result.
Status emit_bust(Services& app, const Bust& bust);

}  // namespace purrwick
