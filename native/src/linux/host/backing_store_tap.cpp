#include "linux/host/backing_store_tap.h"

#include <cairo.h>
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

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

cairo_surface_t* backing_store_of(GtkWidget* view) {
  cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(pixel);
  tapped = nullptr;
  tapping = true;
  // The draw handler itself, not gtk_widget_draw: the copy is wanted while a new size is on
  // its way too, and gtk_widget_draw refuses a widget whose size is not settled.
  gboolean drawn = FALSE;
  g_signal_emit_by_name(view, "draw", cr, &drawn);
  tapping = false;
  cairo_destroy(cr);
  cairo_surface_destroy(pixel);
  cairo_surface_t* found = tapped;
  tapped = nullptr;
  if (!found || cairo_surface_get_type(found) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(found) != CAIRO_FORMAT_ARGB32)
    return nullptr;
  return found;
}

}  // namespace purrwick::linux_platform
