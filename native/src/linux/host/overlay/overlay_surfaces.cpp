#include "linux/host/overlay/overlay_surfaces.h"

#include <algorithm>

namespace purrwick::linux_platform {
namespace {

constexpr int kStripBytes = 192 * 1024;  // what one strip may send

}  // namespace

bool fit_surface(SurfaceHandle& surface, int width, int height, int scale) {
  if (surface && cairo_image_surface_get_width(surface.get()) == width &&
      cairo_image_surface_get_height(surface.get()) == height) {
    double sx = 0, sy = 0;
    cairo_surface_get_device_scale(surface.get(), &sx, &sy);
    if (static_cast<int>(sx) == scale) return true;
  }
  surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    surface.reset();
    return false;
  }
  cairo_surface_set_device_scale(surface.get(), scale, scale);
  return true;
}

void draw_in_strips(cairo_t* cr, cairo_surface_t* shown, const cairo_rectangle_int_t& at,
                    int scale) {
  cairo_set_source_surface(cr, shown, static_cast<double>(at.x) / scale,
                           static_cast<double>(at.y) / scale);
  // Whole logical rows: the frame and where it lies are in whole logical pixels, so the strips
  // meet exactly (drawn OVER twice, a row of soft edges would darken).
  const int rows = std::max(1, kStripBytes / cairo_image_surface_get_stride(shown) / scale);
  const int x = at.x / scale, w = at.width / scale;
  const int top = at.y / scale, h = at.height / scale;
  for (int y = 0; y < h; y += rows) {
    cairo_rectangle(cr, x, top + y, w, std::min(rows, h - y));
    cairo_fill(cr);
  }
}

}  // namespace purrwick::linux_platform
