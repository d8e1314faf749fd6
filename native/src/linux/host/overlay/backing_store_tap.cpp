#include "linux/host/overlay/backing_store_tap.h"

#include <cairo.h>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "linux/host/cairo_handles.h"

namespace {

// Only the main thread draws views; another thread's cairo calls are passed on untouched.
thread_local bool tapping = false;
thread_local cairo_surface_t* tapped = nullptr;

using SetSourceSurface = void (*)(cairo_t*, cairo_surface_t*, double, double);

SetSourceSurface cairo_own() {
  static const SetSourceSurface real = [] {
    auto f = reinterpret_cast<SetSourceSurface>(dlsym(RTLD_NEXT, "cairo_set_source_surface"));
    if (!f) {
      std::fputs("purrwick: cairo_set_source_surface not found in cairo\n", stderr);
      std::abort();
    }
    return f;
  }();
  return real;
}

}  // namespace

// Found before cairo's own by every library of the process (the program is searched first), so
// WebKit's painting of its copy passes through here.
extern "C" __attribute__((visibility("default"))) void cairo_set_source_surface(
    cairo_t* cr, cairo_surface_t* surface, double x, double y) {
  if (tapping && !tapped) tapped = surface;
  cairo_own()(cr, surface, x, y);
}

namespace purrwick::linux_platform {

bool tap_fits(WebKitRelease running, const char* unproven_setting) {
  if (unproven_setting && *unproven_setting && std::string_view(unproven_setting) != "0")
    return false;
  return std::any_of(kTapProvenOn.begin(), kTapProvenOn.end(), [&](const WebKitRelease& r) {
    return r.major == running.major && r.minor == running.minor;
  });
}

bool backing_store_tap_enabled() {
  static const bool enabled = [] {
    const WebKitRelease running{webkit_get_major_version(), webkit_get_minor_version()};
    const bool fits = tap_fits(running, std::getenv(kUnprovenSetting));
    if (!fits && tap_fits(running, nullptr)) {
      std::fprintf(stderr, "purrwick: the overlay's pixel tap is off by %s: its view is composited\n",
                   kUnprovenSetting);
    } else if (!fits) {
      std::fprintf(stderr,
                   "purrwick: WebKitGTK %u.%u.%u is not one the overlay's pixel tap was proven "
                   "on: its view is composited\n",
                   running.major, running.minor, webkit_get_micro_version());
    }
    return fits;
  }();
  return enabled;
}

cairo_surface_t* backing_store_of(GtkWidget* view) {
  if (!backing_store_tap_enabled()) return nullptr;
  SurfaceHandle pixel(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
  ContextHandle cr(cairo_create(pixel.get()));
  tapped = nullptr;
  tapping = true;
  // The draw handler itself, not gtk_widget_draw: the copy is wanted while a new size is on
  // its way too, and gtk_widget_draw refuses a widget whose size is not settled.
  gboolean drawn = FALSE;
  g_signal_emit_by_name(view, "draw", cr.get(), &drawn);
  tapping = false;
  cairo_surface_t* found = tapped;
  tapped = nullptr;
  if (!found || cairo_surface_get_type(found) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(found) != CAIRO_FORMAT_ARGB32)
    return nullptr;
  return found;
}

}  // namespace purrwick::linux_platform
