// The update check's stored answer: the published version, where to get it, and whether it is
// newer than the running one.
#pragma once

#include <string>

namespace purrwick {

struct LatestVersion {
  std::string version;
  std::string url;
  bool newer = false;
  bool operator==(const LatestVersion&) const = default;
};

// Compact JSON {"version":..,"url":..,"newer":..}: the `latest_version` reply and the
// "latest-version" payload.
std::string latest_version_json(const LatestVersion& latest);

}  // namespace purrwick
