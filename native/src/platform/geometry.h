// Screen geometry in physical pixels.
#pragma once

#include <cstdint>

namespace purrwick {

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// A rectangle by its edges; right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
};

inline bool contains(const Rect& r, PixelPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The primary monitor's work area: the origin of every coordinate that crosses to the pages.
struct WorkArea {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 1920;
  std::int32_t height = 1080;
  bool operator==(const WorkArea&) const = default;
};

}  // namespace purrwick
