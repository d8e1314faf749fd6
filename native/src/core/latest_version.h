// The update check's stored answer: the published version, where to get it, and whether it is
// newer than the running one. The shared state keeps the last one; online/ fills it in.
#pragma once

#include <string>

namespace purrwick {

struct LatestVersion {
  std::string version;
  std::string url;
  bool newer = false;
  bool operator==(const LatestVersion&) const = default;
};

}  // namespace purrwick
