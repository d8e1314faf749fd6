#include "linux/host/overlay/overlay_updates.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>

#include "linux/host/overlay/backing_store_tap.h"
#include "linux/host/overlay/overlay_surfaces.h"

namespace purrwick::linux_platform {
namespace {

constexpr int kMissesBeforeCompositing = 30;

bool any_drawn(const view_frames::Pixels& s, const cairo_rectangle_int_t& r) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::uint32_t* row = s.row(y) + r.x;
    if (std::any_of(row, row + r.width, [](std::uint32_t px) { return px != 0; })) return true;
  }
  return false;
}

}  // namespace

// A new copy (the view has a new size, or WebKit dropped the last one while the window was
// hidden) holds the whole view and is taken whole.
ViewUpdates::Took ViewUpdates::take_update(const cairo_region_t* region) {
  cairo_surface_t* store = backing_store_of(view_);
  if (!store) return Took::no_copy;
  const int scale = std::max(1, gtk_widget_get_scale_factor(view_));
  GtkAllocation view;
  gtk_widget_get_allocation(view_, &view);
  const int w = cairo_image_surface_get_width(store), h = cairo_image_surface_get_height(store);
  // A copy of another size is the one from before the view's last resize: the next update
  // comes in a new copy of the new size, drawn whole.
  if (w != view.width * scale || h != view.height * scale) return Took::nothing;
  const bool fresh = store != store_.get();
  if (fresh) store_ = share(store);
  const cairo_surface_t* before = pixels_.get();
  if (!fit_surface(pixels_, w, h, scale)) return Took::nothing;
  if (pixels_.get() != before) changed_.reset();
  const cairo_rectangle_int_t all{0, 0, w, h};
  RegionHandle taken(cairo_region_create_rectangle(&all));
  if (!fresh) {
    // In device pixels, within the copy.
    RegionHandle asked(cairo_region_create());
    for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region, i, &r);
      r = {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
      cairo_region_union_rectangle(asked.get(), &r);
    }
    cairo_region_intersect(taken.get(), asked.get());
  }
  cairo_surface_flush(store);
  cairo_surface_flush(pixels_.get());
  const view_frames::Pixels from = pixels_of(store), to = pixels_of(pixels_.get());
  // Only WebKit asks for part of the view. The whole of it GTK asks for too (a window mapped,
  // say), with nothing new in the copy: then the view's pixels stay as they are. Every frame
  // of WebKit's holds something drawn, the part's tag at least.
  if (fresh || cairo_region_num_rectangles(taken.get()) != 1 ||
      cairo_region_contains_rectangle(taken.get(), &all) != CAIRO_REGION_OVERLAP_IN ||
      any_drawn(from, all)) {
    for (int i = 0; i < cairo_region_num_rectangles(taken.get()); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(taken.get(), i, &r);
      const auto bytes = static_cast<std::size_t>(r.width) * 4;
      for (int y = r.y; y < r.y + r.height; ++y) {
        std::uint32_t* px = from.row(y) + r.x;
        std::memcpy(to.row(y) + r.x, px, bytes);
        std::memset(px, 0, bytes);
      }
    }
    if (fresh) changed_.reset();
    else if (changed_) cairo_region_union(changed_.get(), taken.get());
    cairo_surface_mark_dirty(store);
    cairo_surface_mark_dirty(pixels_.get());
  }
  return fresh ? Took::whole : Took::part;
}

RegionHandle ViewUpdates::take_changes() {
  RegionHandle changes = std::move(changed_);
  changed_.reset(cairo_region_create());
  return changes;
}

void ViewUpdates::take(const cairo_region_t* in_view) {
  if (taking_) {
    if (!to_take_) to_take_.reset(cairo_region_create());
    cairo_region_union(to_take_.get(), in_view);
    return;
  }
  if (cairo_region_is_empty(in_view)) return;
  taking_ = true;
  // What was taken meanwhile is clear in WebKit's copy now: it is not taken again.
  RegionHandle done(cairo_region_create());
  const auto take_left = [this, &done](const cairo_region_t* asked) {
    RegionHandle left(cairo_region_copy(asked));
    cairo_region_subtract(left.get(), done.get());
    Took took = Took::nothing;
    if (!cairo_region_is_empty(left.get())) took = take_update(left.get());
    if (took == Took::whole) {
      GtkAllocation view;
      gtk_widget_get_allocation(view_, &view);
      cairo_region_union_rectangle(done.get(), &view);
    } else if (took == Took::part) {
      cairo_region_union(done.get(), left.get());
    }
    return took != Took::no_copy;
  };
  bool found = take_left(in_view);
  while (to_take_) {
    RegionHandle next = std::move(to_take_);
    if (found) found = take_left(next.get());
  }
  taking_ = false;
  misses_ = found ? 0 : misses_ + 1;
  // Until the page has drawn, WebKit keeps no copy; a loaded page that still has none after
  // this many redraws is drawn by another WebKit than this one: it composites the view from
  // then on, and its frames are drawn as they are.
  if (loaded_ && misses_ >= kMissesBeforeCompositing) {
    g_warning("the overlay's view keeps no pixels of its own; it is composited from now on");
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
}

}  // namespace purrwick::linux_platform
