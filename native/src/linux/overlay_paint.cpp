#include "linux/overlay_paint.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

namespace purrwick::linux_platform {
namespace {

constexpr const char* kKey = "purrwick-overlay-paint";
constexpr int kTile = 64;  // device pixels

struct Painter {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  // The latest frame of the view and the one before, device pixels; `frame[latest]` is shown.
  cairo_surface_t* frame[2] = {nullptr, nullptr};
  int latest = 0;
  int width = 0, height = 0, scale = 1;
  bool known = false;  // the frame before is what the window shows
  bool passing = false;              // our own invalidation is under way
  guint pending = 0;                 // the idle source that draws the next frame
  cairo_region_t* asked = nullptr;   // parts GTK was asked to redraw as they are
  bool whole_asked = false;          // the whole window was asked for

  ~Painter() {
    if (pending) g_source_remove(pending);
    for (cairo_surface_t* f : frame)
      if (f) cairo_surface_destroy(f);
    if (asked) cairo_region_destroy(asked);
  }
};

Painter* painter_of(GdkWindow* gdk) {
  return gdk ? static_cast<Painter*>(g_object_get_data(G_OBJECT(gdk), kKey)) : nullptr;
}

// Whether a tile of two frames of the same size differs.
bool tile_differs(cairo_surface_t* a, cairo_surface_t* b, int x, int y, int w, int h) {
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  const int stride = cairo_image_surface_get_stride(a);
  for (int row = y; row < y + h; ++row) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * stride + x * 4;
    if (std::memcmp(pa + at, pb + at, static_cast<std::size_t>(w) * 4) != 0) return true;
  }
  return false;
}

bool fit_frame(Painter& p) {
  GtkAllocation a;
  gtk_widget_get_allocation(p.view, &a);
  const int scale = std::max(1, gtk_widget_get_scale_factor(p.view));
  const int w = std::max(1, a.width) * scale, h = std::max(1, a.height) * scale;
  if (p.frame[0] && w == p.width && h == p.height && scale == p.scale) return true;
  for (cairo_surface_t*& f : p.frame) {
    if (f) cairo_surface_destroy(f);
    f = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_set_device_scale(f, scale, scale);
  }
  if (cairo_surface_status(p.frame[0]) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(p.frame[1]) != CAIRO_STATUS_SUCCESS) {
    for (cairo_surface_t*& f : p.frame) {
      cairo_surface_destroy(f);
      f = nullptr;
    }
    return false;
  }
  p.width = w;
  p.height = h;
  p.scale = scale;
  p.known = false;
  return true;
}

// Draws the view's current frame off screen and has the window redraw the tiles that changed
// (all of them when what the window shows is not known) and whatever else it was asked for.
gboolean draw_frame(gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  p.pending = 0;
  GdkWindow* gdk = gtk_widget_get_window(p.window);
  if (!gdk || !gtk_widget_is_drawable(p.view) || !fit_frame(p)) return G_SOURCE_REMOVE;

  p.latest ^= 1;
  cairo_surface_t* now = p.frame[p.latest];
  cairo_surface_t* before = p.frame[p.latest ^ 1];
  cairo_t* cr = cairo_create(now);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  gtk_widget_draw(p.view, cr);
  cairo_destroy(cr);
  cairo_surface_flush(now);

  const int columns = (p.width + kTile - 1) / kTile, rows = (p.height + kTile - 1) / kTile;
  cairo_region_t* changed = cairo_region_create();
  for (int ty = 0; ty < rows; ++ty) {
    for (int tx = 0; tx < columns; ++tx) {
      const int x = tx * kTile, y = ty * kTile;
      const int w = std::min(kTile, p.width - x), h = std::min(kTile, p.height - y);
      if (p.known && !tile_differs(now, before, x, y, w, h)) continue;
      // Logical pixels, rounded outwards.
      const int lx = x / p.scale, ly = y / p.scale;
      const cairo_rectangle_int_t r{lx, ly, (x + w + p.scale - 1) / p.scale - lx,
                                    (y + h + p.scale - 1) / p.scale - ly};
      cairo_region_union_rectangle(changed, &r);
    }
  }
  p.known = true;
  // A frame that changed nothing was asked for by someone else (the server lost the window's
  // pixels, say): the whole window is redrawn.
  if (cairo_region_is_empty(changed) && p.whole_asked) {
    const cairo_rectangle_int_t all{0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
    cairo_region_union_rectangle(changed, &all);
  }
  p.whole_asked = false;
  if (p.asked) {
    cairo_region_union(changed, p.asked);
    cairo_region_destroy(p.asked);
    p.asked = nullptr;
  }
  if (!cairo_region_is_empty(changed)) {
    p.passing = true;
    gdk_window_invalidate_region(gdk, changed, TRUE);
    p.passing = false;
  }
  cairo_region_destroy(changed);
  return G_SOURCE_REMOVE;
}

void schedule(Painter& p) {
  // Ahead of GTK's own redraw, so that the tiles it is asked for are drawn in the same pass.
  if (!p.pending) p.pending = g_idle_add_full(GDK_PRIORITY_REDRAW - 1, draw_frame, &p, nullptr);
}

// Every invalidation of the window or of the view within it comes through here. WebKit asks for
// the whole view with each new frame: that becomes the off-screen draw and its changed tiles.
// A part of the window (uncovered by the server, for instance) is kept, to be redrawn as it is.
void on_invalidate(GdkWindow* gdk, cairo_region_t* region) {
  Painter* p = painter_of(gdk);
  if (!p || p->passing) return;
  const cairo_rectangle_int_t whole{0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
  if (cairo_region_contains_rectangle(region, &whole) == CAIRO_REGION_OVERLAP_IN) {
    p->whole_asked = true;
  } else {
    if (!p->asked) p->asked = cairo_region_create();
    cairo_region_union(p->asked, region);
  }
  cairo_region_subtract(region, region);
  schedule(*p);
}

// The window shows the last frame drawn off screen; the view itself is not drawn again here.
gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (p.frame[p.latest]) {
    cairo_set_source_surface(cr, p.frame[p.latest], 0, 0);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  }
  cairo_paint(cr);
  cairo_restore(cr);
  return TRUE;
}

void on_realize(GtkWidget* window, gpointer data) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  g_object_set_data(G_OBJECT(gdk), kKey, data);
  gdk_window_set_invalidate_handler(gdk, on_invalidate);
}

void on_unrealize(GtkWidget* window, gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  if (GdkWindow* gdk = gtk_widget_get_window(window)) {
    gdk_window_set_invalidate_handler(gdk, nullptr);
    g_object_set_data(G_OBJECT(gdk), kKey, nullptr);
  }
  p.known = false;
}

// A window that was not on screen has lost its pixels.
void on_map(GtkWidget*, gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  p.known = false;
  schedule(p);
}

}  // namespace

void draw_changes_only(GtkWidget* window, GtkWidget* view) {
  auto* p = new Painter;
  p->window = window;
  p->view = view;
  g_object_set_data_full(G_OBJECT(window), kKey, p,
                         [](gpointer data) { delete static_cast<Painter*>(data); });
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), p);
  g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), p);
  g_signal_connect(window, "map", G_CALLBACK(on_map), p);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), p);
}

void draw_whole_next_frame(GtkWidget* window) {
  auto* p = static_cast<Painter*>(g_object_get_data(G_OBJECT(window), kKey));
  if (!p) return;
  p->known = false;
  schedule(*p);
}

}  // namespace purrwick::linux_platform
