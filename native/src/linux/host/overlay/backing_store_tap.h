// Where a web view that WebKit draws without GL compositing keeps its pixels: a workaround of
// WebKitGTK's, fenced by version.
//
// What it works around. Without GL compositing WebKit paints only what changed, in the web
// process, and hands each update to this process, which lays it into a copy of the whole view
// that it keeps (its backing store) and asks GTK to redraw the parts it changed. The overlay
// reads that copy itself. WebKitGTK 2.50 lays each update over what the copy held instead of in
// its place, so where the page became transparent the old pixels stay, and a soft shadow
// painted again grows darker each time. The overlay therefore takes each update out of the copy
// as soon as it is told of it and leaves those pixels clear there, so that the next update is
// laid over nothing (overlay_updates.h). WebKit offers no way to reach the copy: it paints the
// view by making the copy the source of the cairo context it is given. The program's own
// definition of cairo's `cairo_set_source_surface` passes every call on to cairo and, only while
// `backing_store_of` draws the view, notes the surface it was given.
//
// Proven on WebKitGTK 2.50 (2.50.6, Debian 12's at the time), and only there: the tap depends
// on how that release paints its view, and a WebKit that paints through another surface of the
// same size and format would hand the overlay the wrong pixels to take and clear. So the tap is
// used only while the running library (webkit_get_major_version and minor, read once at start)
// is one of those in `kTapProvenOn`; on any other the overlay's view keeps WebKit's GL
// compositing, which draws right at a higher cost without a GPU. The desktop test
// backing_store_tap_test proves, on a WebKit inside the fence, that the tap still finds the
// store and that it holds the page's pixels. To prove another release: run that test and the
// host's end-to-end drag test on it, then add it to `kTapProvenOn`.
//
// When to remove it: once no supported system ships a WebKitGTK inside the fence, or once a
// WebKit inside it replaces the copy's pixels where an update lands (the end-to-end drag test
// with the tap turned off and the view not composited shows no trail), or offers a way to reach
// the view's pixels.
//
// The test setting: PURRWICK_WEBKIT_UNPROVEN=1 in the environment at start makes the check fail
// whatever the version, so that the other path can be tested on a WebKit inside the fence.
#pragma once

#include <array>

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_surface cairo_surface_t;

namespace purrwick::linux_platform {

struct WebKitRelease {
  unsigned major = 0, minor = 0;
};

// The WebKitGTK releases (any micro version) the tap was proven on.
inline constexpr std::array kTapProvenOn = {WebKitRelease{2, 50}};

// The environment variable that turns the tap off for a test.
inline constexpr const char* kUnprovenSetting = "PURRWICK_WEBKIT_UNPROVEN";

// Whether the tap may be used with this release and this value of the test setting (null when
// it is not set).
bool tap_fits(WebKitRelease running, const char* unproven_setting);

// Whether the tap may be used in this process: the running WebKit and the test setting, read
// at the first call (the host makes it at start) and the same from then on. Any thread.
bool backing_store_tap_enabled();

// Main thread: the image surface WebKit keeps `view`'s pixels in (device pixels, premultiplied
// ARGB), borrowed, or null when the view has none (it draws with GL compositing, or its page
// has drawn nothing yet) or the tap is not enabled. Has the view paint itself into a single
// pixel to find it.
cairo_surface_t* backing_store_of(GtkWidget* view);

}  // namespace purrwick::linux_platform
