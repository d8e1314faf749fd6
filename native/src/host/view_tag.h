// The overlay page names the part of itself its web view shows by a tag that it paints into
// the view's top-left pixel, as the pixel's colour: 24 bits, from 1 to this limit (0 names no
// part). The page's module lib/view-tag.js is generated from this value when the page store is
// built, so the page and the host that reads the tags cannot drift apart.
#pragma once

#include <cstdint>

namespace purrwick {

inline constexpr std::uint32_t kViewTagLimit = 0xffffff;

}  // namespace purrwick
