/*
 * Works out where a drawn frame belongs on the window and which tiles must be redrawn to show it.
 * Placing a frame matches its tag to a part and then overwrites the tag in the borrowed pixels, so
 * a second call on the same frame cannot rely on finding it. The tile search compares the old and
 * new placed pictures row by row within each tile and stops at the first difference.
 */
#include "host/view_frames.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace purrwick::view_frames {
namespace {

constexpr std::uint32_t kOpaque = 0xff000000u;

bool all_clear(const std::uint32_t* px, int n) {
  for (int i = 0; i < n; ++i)
    if (px[i]) return false;
  return true;
}

}  // namespace

std::uint32_t frame_tag(const Pixels& frame) {
  if (!frame.data || frame.width < 1 || frame.height < 1) return 0;
  const std::uint32_t first = frame.row(0)[0];
  // 0xff00002a gives tag 0x2a; opaque black gives 0, the same answer as no tag.
  if ((first & kOpaque) != kOpaque) return 0;
  return first & ~kOpaque;
}

std::optional<Box> place_frame(const Pixels& frame, std::span<const Part> parts, int scale) {
  const std::uint32_t tag = frame_tag(frame);
  if (tag == 0) return std::nullopt;
  const auto part =
      std::find_if(parts.begin(), parts.end(), [tag](const Part& q) { return q.tag == tag; });
  if (part == parts.end() || part->at.width * scale != frame.width ||
      part->at.height * scale != frame.height)
    return std::nullopt;
  // The neighbour read at column `scale` lies outside the square, so it is still untouched; a
  // frame no wider than the square has none and is cleared there.
  for (int y = 0; y < std::min(scale, frame.height); ++y) {
    std::uint32_t* row = frame.row(y);
    for (int x = 0; x < std::min(scale, frame.width); ++x)
      row[x] = frame.width > scale ? row[scale] : 0;
  }
  return Box{part->at.x * scale, part->at.y * scale, frame.width, frame.height};
}

bool same_run(const Placed& a, const Placed& b, int y, int x0, int x1) {
  const auto row = [y](const Placed& q) -> const std::uint32_t* {
    if (!q.pixels.data || y < q.at.y || y >= q.at.y + q.at.height) return nullptr;
    return q.pixels.row(y - q.at.y);
  };
  const std::uint32_t* ra = row(a);
  const std::uint32_t* rb = row(b);
  // The run falls into pieces where either picture begins or ends.
  int cuts[6] = {x0, x1, x0, x0, x0, x0};
  if (ra) {
    cuts[2] = std::clamp(a.at.x, x0, x1);
    cuts[3] = std::clamp(a.at.x + a.at.width, x0, x1);
  }
  if (rb) {
    cuts[4] = std::clamp(b.at.x, x0, x1);
    cuts[5] = std::clamp(b.at.x + b.at.width, x0, x1);
  }
  std::sort(std::begin(cuts), std::end(cuts));
  // With x0 = 0, x1 = 64, `a` spanning 10 to 30 and no `b`, the sorted cuts are 0, 0, 0, 10, 30,
  // 64. Empty pieces are skipped, and a picture covers a remaining piece wholly or not at all.
  for (int i = 0; i + 1 < 6; ++i) {
    const int u = cuts[i], v = cuts[i + 1];
    if (u >= v) continue;
    const std::uint32_t* pa =
        ra && u >= a.at.x && v <= a.at.x + a.at.width ? ra + (u - a.at.x) : nullptr;
    const std::uint32_t* pb =
        rb && u >= b.at.x && v <= b.at.x + b.at.width ? rb + (u - b.at.x) : nullptr;
    const auto n = static_cast<std::size_t>(v - u);
    if (pa && pb) {
      if (std::memcmp(pa, pb, n * sizeof(std::uint32_t)) != 0) return false;
    } else if (pa || pb) {
      if (!all_clear(pa ? pa : pb, v - u)) return false;
    }
  }
  return true;
}

std::vector<Box> changed_tiles(int screen_width, int screen_height, int scale, const Box& area,
                               const Placed& was, const Placed& now) {
  std::vector<Box> changed;
  if (area.width <= 0 || area.height <= 0) return changed;
  const int tx0 = area.x / kTile, ty0 = area.y / kTile;
  // The end is rounded up: an area from 60 to 70 touches tiles 0 and 1, as (70 + 63) / 64 is 2.
  const int tx1 = (area.x + area.width + kTile - 1) / kTile;
  const int ty1 = (area.y + area.height + kTile - 1) / kTile;
  for (int ty = ty0; ty < ty1; ++ty) {
    for (int tx = tx0; tx < tx1; ++tx) {
      const int x0 = tx * kTile, y0 = ty * kTile;
      const int x1 = std::min(x0 + kTile, screen_width), y1 = std::min(y0 + kTile, screen_height);
      if (x0 >= x1 || y0 >= y1) continue;
      bool differs = false;
      for (int y = y0; y < y1 && !differs; ++y) differs = !same_run(was, now, y, x0, x1);
      if (!differs) continue;
      // At scale 3 the tile from 64 to 128 becomes 21 to 43, so the logical box covers it fully.
      const int lx = x0 / scale, ly = y0 / scale;
      changed.push_back(
          Box{lx, ly, (x1 + scale - 1) / scale - lx, (y1 + scale - 1) / scale - ly});
    }
  }
  return changed;
}

}  // namespace purrwick::view_frames
