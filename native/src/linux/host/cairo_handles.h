// Owning handles for what cairo hands out (surfaces, contexts, regions): each is released
// exactly once, when its handle goes. And an image surface's pixels as the toolkit-free frame
// logic reads them.
#pragma once

#include <cairo.h>

#include "host/view_frames.h"
#include "util/c_handle.h"

namespace purrwick::linux_platform {

using SurfaceHandle = CHandle<cairo_surface_t, cairo_surface_destroy>;
using ContextHandle = CHandle<cairo_t, cairo_destroy>;
using RegionHandle = CHandle<cairo_region_t, cairo_region_destroy>;

// A handle of its own on a surface someone else holds (a reference taken).
inline SurfaceHandle share(cairo_surface_t* surface) {
  return SurfaceHandle(surface ? cairo_surface_reference(surface) : nullptr);
}

// The pixels of an ARGB32 image surface, borrowed (flushed by the caller; marked dirty by the
// caller when written).
inline view_frames::Pixels pixels_of(cairo_surface_t* surface) {
  if (!surface) return {};
  return {reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface)),
          cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
          cairo_image_surface_get_stride(surface) / 4};
}

}  // namespace purrwick::linux_platform
