// The overlay's frames as pixels: the tag a frame carries and where it is placed, and the tiles
// of the window that change from one frame to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/view_frames.h"

namespace purrwick::view_frames {
namespace {

// A picture of its own, rows a little wider than the picture as cairo's may be.
struct Image {
  // The three spare pixels at the end of each row make code that steps by width instead of stride
  // read the wrong pixels. stride is declared before px and so is set by the time px is sized; px
  // starts zeroed, that is, clear.
  Image(int w, int h) : width(w), height(h), stride(w + 3), px(static_cast<std::size_t>(stride) * h) {}
  int width, height, stride;
  std::vector<std::uint32_t> px;
  // The view points into px, so the image must outlive it, and writes made through it show up in
  // the image.
  Pixels pixels() { return Pixels{px.data(), width, height, stride}; }
  std::uint32_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * stride + x]; }
};

// A picture of the cat's size with something in every pixel, each its own.
Image drawn(int w, int h, std::uint32_t seed = 1) {
  Image image(w, h);
  // For the small pictures used here no two pixels are equal, and another seed changes every one.
  // The top byte stays 0x80, never 0xff, so a drawn pixel is not taken for a tag.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.at(x, y) = 0x80000000u | (seed * 7919u + y * 613u + x);
  return image;
}

// The smallest box around both frames, cut to the window. For {40, 10, 20, 20} and {50, 10, 20,
// 20} x runs from 40 to 70, which gives {40, 10, 30, 20}.
Box area_of(const Box& a, const Box& b, int screen_w, int screen_h) {
  const int x0 = std::max(0, std::min(a.x, b.x)), y0 = std::max(0, std::min(a.y, b.y));
  const int x1 = std::min(screen_w, std::max(a.x + a.width, b.x + b.width));
  const int y1 = std::min(screen_h, std::max(a.y + a.height, b.y + b.height));
  return {x0, y0, x1 - x0, y1 - y0};
}

struct TileCase {
  std::string name;
  int screen_w, screen_h, scale;
  Box was, now;     // where the two frames lie, device pixels
  bool same_image;  // the frame shown again, or one with other pixels
  std::vector<Box> tiles;  // logical pixels
};

TEST(ViewFrames, FindsTheTilesThatChangeFromOneFrameToTheNext) {
  // Tiles are 64 device pixels square, and the answer is in logical ones. At scale 2 in a window
  // 101 wide, the second tile runs from 64 to 101, or 32 to 50.5 in logical pixels; rounded
  // outwards to 51 it is 19 wide. In the move down, x from 60 to 70 touches two columns, and y
  // goes from the first row to the second, so four tiles change: two to clear and two to draw.
  const std::vector<TileCase> cases = {
      {"an unchanged frame", 256, 256, 1, {10, 10, 20, 20}, {10, 10, 20, 20}, true, {}},
      {"the same pixels drawn anew", 256, 256, 1, {10, 10, 20, 20}, {10, 10, 20, 20}, false,
       {{0, 0, 64, 64}}},
      {"moved by a few pixels within a tile", 256, 256, 1, {10, 10, 20, 20}, {13, 11, 20, 20},
       true, {{0, 0, 64, 64}}},
      {"moved past a tile edge", 256, 256, 1, {40, 10, 20, 20}, {50, 10, 20, 20}, true,
       {{0, 0, 64, 64}, {64, 0, 64, 64}}},
      {"moved down past a tile edge, from two tiles to two others", 256, 256, 1,
       {60, 30, 10, 20}, {60, 70, 10, 20}, true,
       {{0, 0, 64, 64}, {64, 0, 64, 64}, {0, 64, 64, 64}, {64, 64, 64, 64}}},
      {"at scale 2 the tiles are half as large in logical pixels", 256, 256, 2,
       {10, 10, 20, 20}, {80, 10, 20, 20}, true, {{0, 0, 32, 32}, {32, 0, 32, 32}}},
      {"at scale 2 a tile cut by the window's edge is rounded outwards", 101, 256, 2,
       {70, 10, 20, 20}, {74, 10, 20, 20}, true, {{32, 0, 19, 32}}},
      {"the window's edge cuts the last tile", 100, 100, 1, {70, 70, 20, 20}, {72, 70, 20, 20},
       true, {{64, 64, 36, 36}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image before = drawn(c.was.width, c.was.height);
    // The copy has equal pixels at another address, so an unchanged frame must be known by its
    // contents. Seed 2 makes every pixel differ.
    Image after = c.same_image ? before : drawn(c.now.width, c.now.height, 2);
    const Placed was{before.pixels(), c.was}, now{after.pixels(), c.now};
    const Box area = area_of(c.was, c.now, c.screen_w, c.screen_h);
    EXPECT_EQ(changed_tiles(c.screen_w, c.screen_h, c.scale, area, was, now), c.tiles);
  }
}

TEST(ViewFrames, ClearPixelsShowWhatNoPictureShows) {
  // A new image is all zeros, and showing it must count the same as showing nothing; no tile is
  // redrawn for it.
  Image clear(30, 30);
  const Placed nothing{{}, {0, 0, 0, 0}};
  const Placed shown{clear.pixels(), {5, 5, 30, 30}};
  EXPECT_TRUE(changed_tiles(128, 128, 1, {0, 0, 128, 128}, nothing, shown).empty());
  clear.at(29, 29) = 1;  // one faint pixel, in the tile at (0, 0)
  EXPECT_EQ(changed_tiles(128, 128, 1, {0, 0, 128, 128}, nothing, shown),
            (std::vector<Box>{{0, 0, 64, 64}}));
  // The picture lies at (5, 5), so its pixel (29, 29) is the window's (34, 34). Row 34 therefore
  // differs within its first 64 pixels, and row 33, still clear, does not.
  EXPECT_FALSE(same_run(nothing, shown, 34, 0, 64));
  EXPECT_TRUE(same_run(nothing, shown, 33, 0, 64));
}

// A tag is a fully opaque pixel whose lower 24 bits hold the number: tag 5 is 0xff000005.
constexpr std::uint32_t kTagged = 0xff000000u;

// One frame to be placed: top_left fills the square where a tag would be, and an empty placed
// means the frame must be refused and left untouched.
struct PlaceCase {
  std::string name;
  int scale;
  int width, height;  // the frame, device pixels
  std::uint32_t top_left;
  std::vector<Part> parts;
  std::optional<Box> placed;
};

TEST(ViewFrames, PlacesAFrameByItsTagAndRestoresTheTagPixelFromItsNeighbour) {
  // Parts are in logical pixels and are multiplied by the scale: at scale 2 part 5 becomes {200,
  // 80, 8, 6}, so a frame of 4 by 3 with its tag no longer fits it. Tag and size must both match.
  const std::vector<Part> parts = {{5, {100, 40, 4, 3}}, {0xffffff, {0, 0, 8, 6}}};
  const std::vector<PlaceCase> cases = {
      {"its part, at scale 1", 1, 4, 3, kTagged | 5, parts, Box{100, 40, 4, 3}},
      {"its part, at scale 2", 2, 8, 6, kTagged | 5, parts, Box{200, 80, 8, 6}},
      {"the largest tag", 1, 8, 6, kTagged | 0xffffff, parts, Box{0, 0, 8, 6}},
      {"a tag no part has", 1, 4, 3, kTagged | 6, parts, std::nullopt},
      {"a size that is not its part's", 1, 5, 3, kTagged | 5, parts, std::nullopt},
      {"its part's size at another scale", 2, 4, 3, kTagged | 5, parts, std::nullopt},
      {"a top-left pixel not quite opaque", 1, 4, 3, 0xfe000005u, parts, std::nullopt},
      {"a clear top-left pixel", 1, 4, 3, 0, parts, std::nullopt},
      {"no parts named", 1, 4, 3, kTagged | 5, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image frame = drawn(c.width, c.height);
    // The tag is one logical pixel, so at scale 2 it covers four device pixels.
    for (int y = 0; y < c.scale; ++y)
      for (int x = 0; x < c.scale; ++x) frame.at(x, y) = c.top_left;
    const Image before = frame;
    // frame_tag has to be called first, because place_frame paints over the tag. Without full
    // opacity the tag reads as 0: 0xfe000005 gives 0, not 5.
    EXPECT_EQ(frame_tag(frame.pixels()), c.top_left >> 24 == 0xff ? c.top_left & 0xffffff : 0);
    EXPECT_EQ(place_frame(frame.pixels(), c.parts, c.scale), c.placed);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool tag_pixel = x < c.scale && y < c.scale;
        // Placed, the tag's square takes the pixel right of it in its row; else nothing moves.
        const std::uint32_t want = c.placed && tag_pixel ? before.px[y * before.stride + c.scale]
                                                         : before.px[y * before.stride + x];
        EXPECT_EQ(frame.at(x, y), want) << "at " << x << "," << y;
      }
    }
  }
}

TEST(ViewFrames, AFrameAsNarrowAsItsTagIsClearWhereTheTagWas) {
  Image frame(1, 1);
  // With a width of 1 there is no pixel to the right to copy from, so the tag's pixel is cleared;
  // left alone, the tag would show on screen.
  frame.at(0, 0) = kTagged | 9;
  const std::vector<Part> parts = {{9, {3, 4, 1, 1}}};
  EXPECT_EQ(place_frame(frame.pixels(), parts, 1), (Box{3, 4, 1, 1}));
  EXPECT_EQ(frame.at(0, 0), 0u);
}

}  // namespace
}  // namespace purrwick::view_frames
