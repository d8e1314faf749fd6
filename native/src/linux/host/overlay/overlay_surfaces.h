// The overlay painter's own image surfaces: kept at the size they must have, and drawn onto the
// window in strips.
#pragma once

#include "linux/host/cairo_handles.h"

namespace purrwick::linux_platform {

// Main thread: `surface` holds an ARGB32 image of `width` by `height` device pixels at `scale`
// (its pixels kept when it already had that size, else new and clear); false when none can be
// had (and `surface` is then empty).
bool fit_surface(SurfaceHandle& surface, int width, int height, int scale);

// Main thread: draws `shown` at `at` (device pixels, whole logical pixels at `scale`) over what
// `cr` holds. Cairo sends an image to the X server through a shared-memory pool sized for the
// largest piece it ever sent at once (eight times it), and keeps that pool for as long as
// anything is drawn: one screen-sized frame (the first ones, before the page names its parts,
// or the card) would keep 64 MB of it, 16 MB touched, for the rest of the day. So the image
// goes in strips of a few rows, each small enough for a pool of 2 MB.
void draw_in_strips(cairo_t* cr, cairo_surface_t* shown, const cairo_rectangle_int_t& at,
                    int scale);

}  // namespace purrwick::linux_platform
