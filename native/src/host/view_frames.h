// The overlay's frames as pixels, without a toolkit: which part of the page a frame was drawn
// for (the tag in its top-left pixel), where on the window it goes, and which tiles of the
// window change from the frame shown to the next. The Linux host's painter (overlay_paint.h)
// wraps its cairo image surfaces in `Pixels` and hands the tiles found to GTK.
//
// Pixels are premultiplied ARGB, one 32-bit word each; a clear pixel is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace purrwick::view_frames {

// Device pixels: a tile is compared whole and redrawn whole.
inline constexpr int kTile = 64;

// A picture's pixels, borrowed: `height` rows of `width` pixels, each row `stride` pixels after
// the last.
struct Pixels {
  std::uint32_t* data = nullptr;
  int width = 0, height = 0, stride = 0;
  std::uint32_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
};

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

// A part of the page the page has named: its tag and where it lies on the window (logical
// pixels).
struct Part {
  std::uint32_t tag = 0;
  Box at;
};

// The part a frame was drawn for: the tag its top-left pixel carries, or 0 (no part) when that
// pixel is not opaque.
std::uint32_t frame_tag(const Pixels& frame);

// Where a frame of a page that names its parts goes on the window (device pixels at `scale`),
// or nothing when it is not to be shown: its tag names none of `parts`, or its size is not its
// part's. A frame that is placed has its tag's pixels (the top-left `scale` by `scale` square)
// given their right-hand neighbour's: the tag is no part of the picture.
std::optional<Box> place_frame(const Pixels& frame, std::span<const Part> parts, int scale);

// A picture placed on the window: its pixels where it lies (`at`, device pixels), clear
// everywhere else. No pixels: the window is clear.
struct Placed {
  Pixels pixels;
  Box at;
};

// Whether `a` and `b` give the window the same pixels in row `y` from `x0` up to `x1`.
bool same_run(const Placed& a, const Placed& b, int y, int x0, int x1);

// The tiles within `area` (device pixels) of a window `screen_width` by `screen_height` device
// pixels where it would change from `was` to `now`, in logical pixels at `scale` (rounded
// outwards), in row order.
std::vector<Box> changed_tiles(int screen_width, int screen_height, int scale, const Box& area,
                               const Placed& was, const Placed& now);

}  // namespace purrwick::view_frames
