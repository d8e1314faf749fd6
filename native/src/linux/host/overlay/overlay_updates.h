// Taking WebKit's updates of a view it draws without GL compositing (the policy NEVER).
//
// WebKit paints only what changed and asks for just that to be redrawn; the pixels are taken at
// once from its own copy of the view (backing_store_tap.h) into this one's, and left clear in
// WebKit's copy, so that the next update there is laid over nothing. The view's frame is then
// this copy. A WebKit that keeps no copy of its own after the page has loaded is drawn another
// way than the one the tap knows: the view is then composited from there on.
#pragma once

#include "linux/host/cairo_handles.h"

typedef struct _GtkWidget GtkWidget;

namespace purrwick::linux_platform {

class ViewUpdates {
 public:
  // Main thread. `view` is the WebKitWebView whose updates are taken; it outlives this.
  explicit ViewUpdates(GtkWidget* view) : view_(view) {}

  // Main thread: WebKit asks for `in_view` (logical pixels of the view) to be redrawn. Re-entered
  // while it is under way (finding the copy has the view paint itself, and WebKit may lay
  // another update in first), the part asked for is taken once the first is done.
  void take(const cairo_region_t* in_view);

  // The view's pixels as the updates made them (device pixels), or null before the first.
  cairo_surface_t* pixels() const { return pixels_.get(); }

  // Where the updates changed those pixels since the last call (device pixels), or null when
  // that is not known (a new copy: all of them may have).
  RegionHandle take_changes();

  // A new page is on its way: it keeps no copy until it has drawn.
  void page_committed() { loaded_ = false; }
  // The page has loaded, so its first updates have come.
  void page_loaded() {
    loaded_ = true;
    misses_ = 0;
  }

 private:
  enum class Took { no_copy, nothing, part, whole };
  Took take_update(const cairo_region_t* region);

  GtkWidget* view_;
  SurfaceHandle store_;   // WebKit's copy (a reference, once found)
  SurfaceHandle pixels_;  // the view's pixels as the updates made them
  bool taking_ = false;
  RegionHandle to_take_;  // asked for while a take was under way
  RegionHandle changed_{cairo_region_create()};  // since take_changes; null: all
  bool loaded_ = false;
  int misses_ = 0;  // updates since the page loaded in a row with no copy found
};

}  // namespace purrwick::linux_platform
