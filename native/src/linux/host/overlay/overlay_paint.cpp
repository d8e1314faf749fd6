#include "linux/host/overlay/overlay_paint.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "host/view_tag.h"
#include "linux/host/cairo_handles.h"
#include "linux/host/overlay/overlay_surfaces.h"
#include "linux/host/overlay/overlay_updates.h"
#include "linux/system/gobject_ptr.h"

namespace purrwick::linux_platform {
namespace {

constexpr const char* kKey = "purrwick-overlay-paint";
constexpr std::size_t kParts = 16;  // parts named and not yet forgotten

struct Painter {
  Painter(GtkWidget* w, GtkWidget* v) : window(w), view(v), updates(v) {}

  GtkWidget* window;
  GtkWidget* view;
  // What the window shows is `shown` placed at `at` and clear everywhere else: a copy only the
  // size of the view, not of the window (a work area's worth of pixels for a cat's).
  SurfaceHandle shown;
  SurfaceHandle frame;                   // the view's latest frame, device pixels
  cairo_rectangle_int_t at{0, 0, 0, 0};  // where `shown` lies on the window, device pixels
  // Where `frame` and `shown` hold other pixels than the view's now (device pixels of the view),
  // so that a frame copies and compares only what changed; null: anywhere.
  RegionHandle frame_behind, shown_behind;
  int screen_w = 0, screen_h = 0, frame_w = 0, frame_h = 0, scale = 1;
  bool known = false;                    // the window shows `shown` at `at`
  std::vector<view_frames::Part> parts;  // oldest first
  bool tagged = false;  // the page names its parts: untagged frames are not placed
  int window_w = 0, window_h = 0;  // logical, as last told
  bool passing = false;            // our own invalidation is under way
  // The idle source that draws the next frame, taken off the main context when it goes.
  GAttachedSourcePtr pending;
  RegionHandle asked;              // parts GTK was asked to redraw as they are
  bool whole_asked = false;        // the whole window was asked for
  // A view drawn without GL compositing: its pixels as WebKit's updates made them.
  ViewUpdates updates;
};

Painter* painter_of(GdkWindow* gdk) {
  return gdk ? static_cast<Painter*>(g_object_get_data(G_OBJECT(gdk), kKey)) : nullptr;
}
Painter* painter_of_window(GtkWidget* window) {
  return static_cast<Painter*>(g_object_get_data(G_OBJECT(window), kKey));
}

bool fit_surfaces(Painter& p) {
  const int scale = std::max(1, gtk_widget_get_scale_factor(p.view));
  GtkAllocation win, view;
  gtk_widget_get_allocation(p.window, &win);
  gtk_widget_get_allocation(p.view, &view);
  const int sw = std::max(1, win.width) * scale, sh = std::max(1, win.height) * scale;
  if (sw != p.screen_w || sh != p.screen_h || scale != p.scale) p.known = false;
  const cairo_surface_t* before = p.frame.get();
  if (!fit_surface(p.frame, std::max(1, view.width) * scale, std::max(1, view.height) * scale,
                   scale))
    return false;
  if (p.frame.get() != before) p.frame_behind.reset();
  p.screen_w = sw;
  p.screen_h = sh;
  p.frame_w = cairo_image_surface_get_width(p.frame.get());
  p.frame_h = cairo_image_surface_get_height(p.frame.get());
  p.scale = scale;
  return true;
}

// Where the frame goes on the screen, in device pixels, or nothing when it is not to be shown.
std::optional<view_frames::Box> place_frame(Painter& p) {
  if (!p.tagged) return view_frames::Box{0, 0, p.frame_w, p.frame_h};
  auto placed = view_frames::place_frame(pixels_of(p.frame.get()), p.parts, p.scale);
  if (placed) cairo_surface_mark_dirty(p.frame.get());  // the tag's pixels were written by hand
  return placed;
}

// The view was given a new size that GTK has not handed it yet: it is drawn once it has.
bool resizing(Painter& p) {
  int w = -1, h = -1;
  gtk_widget_get_size_request(p.view, &w, &h);
  GtkAllocation a;
  gtk_widget_get_allocation(p.view, &a);
  return (w >= 0 && w != a.width) || (h >= 0 && h != a.height);
}

bool composited(const Painter& p) {
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(p.view));
  return webkit_settings_get_hardware_acceleration_policy(settings) !=
         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

// Adds `more` to where a copy lags behind; a null region stays null (anywhere), and so does
// the copy when `more` is.
void lags_by(RegionHandle& behind, const cairo_region_t* more) {
  if (!behind) return;
  if (!more) behind.reset();
  else cairo_region_union(behind.get(), more);
}

// Copies `from` into `to` (of its size) where `where` says, or whole when it is null; device
// pixels. The top-left square of `scale` pixels, the part's tag, is always copied: placing a
// frame writes over it.
void copy_pixels(cairo_surface_t* from, cairo_surface_t* to, const cairo_region_t* where,
                 int scale) {
  const view_frames::Pixels a = pixels_of(from), b = pixels_of(to);
  RegionHandle region(where ? cairo_region_copy(where) : nullptr);
  const cairo_rectangle_int_t all{0, 0, a.width, a.height};
  if (!region) region.reset(cairo_region_create_rectangle(&all));
  const cairo_rectangle_int_t tag{0, 0, scale, scale};
  cairo_region_union_rectangle(region.get(), &tag);
  cairo_region_intersect_rectangle(region.get(), &all);
  for (int i = 0; i < cairo_region_num_rectangles(region.get()); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region.get(), i, &r);
    const auto bytes = static_cast<std::size_t>(r.width) * 4;
    for (int y = r.y; y < r.y + r.height; ++y) std::memcpy(b.row(y) + r.x, a.row(y) + r.x, bytes);
  }
}

// The view's current frame into `frame`: drawn by the view when WebKit composites it, else the
// pixels its updates made. False when there is none of the view's size yet.
bool frame_of_view(Painter& p) {
  cairo_surface_t* pixels = p.updates.pixels();
  const bool on_cpu = !composited(p);
  if (on_cpu && pixels && cairo_image_surface_get_width(pixels) == p.frame_w &&
      cairo_image_surface_get_height(pixels) == p.frame_h) {
    const RegionHandle changes = p.updates.take_changes();
    lags_by(p.frame_behind, changes.get());
    lags_by(p.shown_behind, changes.get());
    cairo_surface_flush(pixels);
    cairo_surface_flush(p.frame.get());
    copy_pixels(pixels, p.frame.get(), p.frame_behind.get(), p.scale);
    cairo_surface_mark_dirty(p.frame.get());
    p.frame_behind.reset(cairo_region_create());
    return true;
  }
  // Drawn whole, or not at all: where the copies lag is not known.
  p.frame_behind.reset();
  p.shown_behind.reset();
  if (on_cpu) return false;
  ContextHandle cr(cairo_create(p.frame.get()));
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr.get());
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
  gtk_widget_draw(p.view, cr.get());
  cr.reset();
  cairo_surface_flush(p.frame.get());
  return true;
}

view_frames::Box box_of(const cairo_rectangle_int_t& r) { return {r.x, r.y, r.width, r.height}; }

// Draws the view's current frame off screen, places it and has the window redraw the tiles that
// changed (all of them when what the window shows is not known) and whatever else it was asked
// for.
gboolean draw_frame(gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  p.pending.reset();
  GdkWindow* gdk = gtk_widget_get_window(p.window);
  if (!gdk || !gtk_widget_is_drawable(p.view) || resizing(p) || !fit_surfaces(p))
    return G_SOURCE_REMOVE;

  if (!frame_of_view(p)) return G_SOURCE_REMOVE;

  RegionHandle changed(cairo_region_create());
  const cairo_rectangle_int_t window{0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
  if (const auto placed = place_frame(p)) {
    const cairo_rectangle_int_t all{0, 0, p.screen_w, p.screen_h};
    const cairo_rectangle_int_t now_at{placed->x, placed->y, placed->width, placed->height};
    if (p.known) {
      // Where the window may change: where the view changed, when the frame lies where the one
      // shown lies; else wherever either lies.
      RegionHandle areas;
      if (p.shown_behind && gdk_rectangle_equal(&now_at, &p.at)) {
        areas.reset(cairo_region_copy(p.shown_behind.get()));
        const cairo_rectangle_int_t tag{0, 0, p.scale, p.scale};
        cairo_region_union_rectangle(areas.get(), &tag);
        cairo_region_translate(areas.get(), now_at.x, now_at.y);
      } else {
        cairo_rectangle_int_t area = now_at, was = p.at;
        gdk_rectangle_union(&area, &was, &area);
        areas.reset(cairo_region_create_rectangle(&area));
      }
      cairo_region_intersect_rectangle(areas.get(), &all);
      const view_frames::Placed before{pixels_of(p.shown.get()), box_of(p.at)};
      const view_frames::Placed now{pixels_of(p.frame.get()), *placed};
      for (int i = 0; i < cairo_region_num_rectangles(areas.get()); ++i) {
        cairo_rectangle_int_t area;
        cairo_region_get_rectangle(areas.get(), i, &area);
        for (const auto& tile : view_frames::changed_tiles(p.screen_w, p.screen_h, p.scale,
                                                           box_of(area), before, now)) {
          const cairo_rectangle_int_t r{tile.x, tile.y, tile.width, tile.height};
          cairo_region_union_rectangle(changed.get(), &r);
        }
      }
    } else {
      cairo_region_union_rectangle(changed.get(), &window);
    }
    // The frame placed is what the window shows now; the old copy takes the next frame, and
    // lags behind by what changed since it was shown.
    std::swap(p.shown, p.frame);
    p.frame_behind = std::move(p.shown_behind);
    p.shown_behind.reset(cairo_region_create());
    p.at = now_at;
    p.known = true;
  }
  // A frame that changed nothing was asked for by someone else (the server lost the window's
  // pixels, say): the whole window is redrawn.
  if (cairo_region_is_empty(changed.get()) && p.whole_asked)
    cairo_region_union_rectangle(changed.get(), &window);
  p.whole_asked = false;
  if (p.asked) {
    cairo_region_union(changed.get(), p.asked.get());
    p.asked.reset();
  }
  if (!cairo_region_is_empty(changed.get())) {
    p.passing = true;
    gdk_window_invalidate_region(gdk, changed.get(), TRUE);
    p.passing = false;
  }
  return G_SOURCE_REMOVE;
}

void schedule(Painter& p) {
  if (p.pending) return;
  // Ahead of GTK's own redraw, so that the tiles it is asked for are drawn in the same pass.
  p.pending.reset(g_idle_source_new());
  g_source_set_priority(p.pending.get(), GDK_PRIORITY_REDRAW - 1);
  g_source_set_callback(p.pending.get(), draw_frame, &p, nullptr);
  g_source_attach(p.pending.get(), nullptr);
}

bool exactly(const cairo_region_t* region, const cairo_rectangle_int_t& rect) {
  if (cairo_region_num_rectangles(region) != 1) return false;
  cairo_rectangle_int_t r;
  cairo_region_get_rectangle(region, 0, &r);
  return gdk_rectangle_equal(&r, &rect);
}

// Every invalidation of the window or of the view within it comes through here. Composited,
// WebKit asks for the whole view with each new frame: that becomes the off-screen draw and its
// changed tiles. Not composited, it asks for what it updated: that is taken at once, and the
// frame it makes is drawn and compared the same way. Any other part of the window (uncovered by
// the server, for instance) is kept, to be redrawn as it is.
void on_invalidate(GdkWindow* gdk, cairo_region_t* region) {
  Painter* p = painter_of(gdk);
  if (!p || p->passing) return;
  const cairo_rectangle_int_t whole{0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
  GtkAllocation view;
  gtk_widget_get_allocation(p->view, &view);
  RegionHandle beside(cairo_region_copy(region));
  if (!composited(*p)) {
    RegionHandle in_view(cairo_region_copy(region));
    cairo_region_intersect_rectangle(in_view.get(), &view);
    p->updates.take(in_view.get());
    cairo_region_subtract_rectangle(beside.get(), &view);
  } else if (exactly(region, view)) {
    // The whole view and nothing else: a new frame, placed and compared, not redrawn as it is.
    cairo_region_subtract_rectangle(beside.get(), &view);
  }
  if (cairo_region_contains_rectangle(region, &whole) == CAIRO_REGION_OVERLAP_IN) {
    p->whole_asked = true;
  } else if (!cairo_region_is_empty(beside.get())) {
    if (!p->asked) p->asked.reset(cairo_region_create());
    cairo_region_union(p->asked.get(), beside.get());
  }
  cairo_region_subtract(region, region);
  schedule(*p);
}

// The window shows the copy of the last frame placed; the view itself is not drawn again here.
gboolean on_draw(GtkWidget*, cairo_t* cr, Painter* p) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  if (p->shown && p->known) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw_in_strips(cr, p->shown.get(), p->at, p->scale);
  }
  cairo_restore(cr);
  return TRUE;
}

void hook(GdkWindow* gdk, Painter* p) {
  if (!gdk) return;
  g_object_set_data(G_OBJECT(gdk), kKey, p);
  gdk_window_set_invalidate_handler(gdk, p ? on_invalidate : nullptr);
}

void on_view_allocated(GtkWidget*, GdkRectangle*, Painter* p) { schedule(*p); }

void on_realize(GtkWidget* window, Painter* p) { hook(gtk_widget_get_window(window), p); }

void on_unrealize(GtkWidget* widget, Painter* p) {
  hook(gtk_widget_get_window(widget), nullptr);
  p->known = false;
}

// A window that was not on screen has lost its pixels.
void on_map(GtkWidget*, Painter* p) {
  p->known = false;
  schedule(*p);
}

void view_to_window(Painter& p) {
  p.parts.clear();
  p.tagged = false;
  if (p.window_w > 0 && p.window_h > 0)
    gtk_widget_set_size_request(p.view, p.window_w, p.window_h);
}

// A new page names no parts yet: its frames go at the origin again until it does.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, Painter* p) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    view_to_window(*p);
    p->updates.page_committed();
  } else if (event == WEBKIT_LOAD_FINISHED) {
    p->updates.page_loaded();
  }
}

}  // namespace

bool whole_frame_renderer() {
  const char* off = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  return !off || std::string_view(off) == "0";
}

void draw_changes_only(GtkWidget* window, GtkWidget* view) {
  auto* p = new Painter(window, view);
  g_object_set_data_full(G_OBJECT(window), kKey, p,
                         [](gpointer data) { delete static_cast<Painter*>(data); });
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), p);
  g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), p);
  g_signal_connect(window, "map", G_CALLBACK(on_map), p);
  g_signal_connect(view, "size-allocate", G_CALLBACK(on_view_allocated), p);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), p);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), p);
}

void draw_whole_next_frame(GtkWidget* window) {
  Painter* p = painter_of_window(window);
  if (!p) return;
  p->known = false;
  schedule(*p);
}

void overlay_resized(GtkWidget* window, int width, int height) {
  Painter* p = painter_of_window(window);
  if (!p) return;
  if (width == p->window_w && height == p->window_h) return;
  p->window_w = width;
  p->window_h = height;
  // The parts named were parts of the old size: the view is the whole window again, so that
  // the page sees the new size, and no frame is placed until the page names new parts.
  p->parts.clear();
  gtk_widget_set_size_request(p->view, width, height);
  // The window's size is the work area's, not that of its content: a web view's natural size
  // is its page's, and a page moved up and left inside its view would shrink the window.
  if (GtkWidget* holder = gtk_widget_get_parent(p->view))
    gtk_widget_set_size_request(holder, width, height);
}

bool show_overlay_part(GtkWidget* window, std::uint32_t tag, int x, int y, int width, int height) {
  Painter* p = painter_of_window(window);
  if (!p || tag == 0 || tag > kViewTagLimit || width < 1 || height < 1 || x < 0 || y < 0 ||
      x + width > p->window_w || y + height > p->window_h)
    return false;
  std::erase_if(p->parts, [tag](const view_frames::Part& q) { return q.tag == tag; });
  p->parts.push_back(view_frames::Part{tag, {x, y, width, height}});
  if (p->parts.size() > kParts) p->parts.erase(p->parts.begin());
  p->tagged = true;
  gtk_widget_set_size_request(p->view, width, height);
  return true;
}

}  // namespace purrwick::linux_platform
