// Where a web view that WebKit draws without GL compositing keeps its pixels.
//
// Without GL compositing WebKit paints only what changed, in the web process, and hands each
// update to this process, which lays it into a copy of the whole view that it keeps (its
// backing store) and asks GTK to redraw the parts it changed. The overlay reads that copy
// itself. This WebKit (2.50) lays each update over what the copy held instead of in its place,
// so where the page became transparent the old pixels stay, and a soft shadow painted again
// grows darker each time. The overlay therefore takes each update out of the copy as soon as
// it is told of it and leaves those pixels clear there, so that the next update is laid over
// nothing (see overlay_paint.cpp).
//
// WebKit offers no way to reach the copy: it paints the view by making the copy the source of
// the cairo context it is given. The program's own definition of cairo's
// `cairo_set_source_surface` passes every call on to cairo and, only while `backing_store_of`
// draws the view, notes the surface it was given.
#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_surface cairo_surface_t;

namespace purrwick::linux_platform {

// Main thread: the image surface WebKit keeps `view`'s pixels in (device pixels, premultiplied
// ARGB), borrowed, or null when the view has none (it draws with GL compositing, or its page
// has drawn nothing yet). Has the view paint itself into a single pixel to find it.
cairo_surface_t* backing_store_of(GtkWidget* view);

}  // namespace purrwick::linux_platform
