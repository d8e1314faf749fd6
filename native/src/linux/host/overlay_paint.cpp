#include "linux/host/overlay_paint.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "linux/host/backing_store_tap.h"

namespace purrwick::linux_platform {
namespace {

constexpr const char* kKey = "purrwick-overlay-paint";
constexpr int kTile = 64;        // device pixels
constexpr std::size_t kParts = 16;  // parts named and not yet forgotten
constexpr std::uint32_t kOpaque = 0xff000000u;
constexpr int kStripBytes = 192 * 1024;  // what one piece of the window's copy may send
constexpr int kMissesBeforeCompositing = 30;

struct Part {
  std::uint32_t tag = 0;
  int x = 0, y = 0, width = 0, height = 0;  // logical pixels of the window
};

struct Painter {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  // What the window shows is `shown` placed at `at` and clear everywhere else: a copy only the
  // size of the view, not of the window (a work area's worth of pixels for a cat's).
  cairo_surface_t* shown = nullptr;
  cairo_surface_t* frame = nullptr;   // the view's latest frame, device pixels
  cairo_rectangle_int_t at{0, 0, 0, 0};  // where `shown` lies on the window, device pixels
  int screen_w = 0, screen_h = 0, frame_w = 0, frame_h = 0, scale = 1;
  bool known = false;                  // the window shows `shown` at `at`
  std::deque<Part> parts;
  bool tagged = false;   // the page names its parts: untagged frames are not placed
  int window_w = 0, window_h = 0;      // logical, as last told
  bool passing = false;               // our own invalidation is under way
  guint pending = 0;                  // the idle source that draws the next frame
  cairo_region_t* asked = nullptr;    // parts GTK was asked to redraw as they are
  bool whole_asked = false;           // the whole window was asked for
  // A view drawn without GL compositing: WebKit's copy of it (a reference, once found), which
  // is left clear once its updates are taken, and the view's pixels as the updates made them.
  cairo_surface_t* store = nullptr;
  cairo_surface_t* view_pixels = nullptr;
  // Finding the copy has the view paint itself, and WebKit may then wait for an update and lay
  // it in first: what it asks for meanwhile is taken once the first is done.
  bool taking = false;
  cairo_region_t* to_take = nullptr;
  bool loaded = false;  // the page has loaded, so its first updates have come
  int misses = 0;       // updates since then in a row with no copy found

  ~Painter() {
    if (pending) g_source_remove(pending);
    if (shown) cairo_surface_destroy(shown);
    if (frame) cairo_surface_destroy(frame);
    if (asked) cairo_region_destroy(asked);
    if (to_take) cairo_region_destroy(to_take);
    if (store) cairo_surface_destroy(store);
    if (view_pixels) cairo_surface_destroy(view_pixels);
  }
};

Painter* painter_of(GdkWindow* gdk) {
  return gdk ? static_cast<Painter*>(g_object_get_data(G_OBJECT(gdk), kKey)) : nullptr;
}
Painter* painter_of_window(GtkWidget* window) {
  return static_cast<Painter*>(g_object_get_data(G_OBJECT(window), kKey));
}

// A surface of `w` by `h` device pixels kept in `s`; false when none can be had.
bool fit(cairo_surface_t*& s, int w, int h, int scale) {
  if (s && cairo_image_surface_get_width(s) == w && cairo_image_surface_get_height(s) == h) {
    double sx = 0, sy = 0;
    cairo_surface_get_device_scale(s, &sx, &sy);
    if (static_cast<int>(sx) == scale) return true;
  }
  if (s) cairo_surface_destroy(s);
  s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    s = nullptr;
    return false;
  }
  cairo_surface_set_device_scale(s, scale, scale);
  return true;
}

bool fit_surfaces(Painter& p) {
  const int scale = std::max(1, gtk_widget_get_scale_factor(p.view));
  GtkAllocation win, view;
  gtk_widget_get_allocation(p.window, &win);
  gtk_widget_get_allocation(p.view, &view);
  const int sw = std::max(1, win.width) * scale, sh = std::max(1, win.height) * scale;
  if (sw != p.screen_w || sh != p.screen_h || scale != p.scale) p.known = false;
  if (!fit(p.frame, std::max(1, view.width) * scale, std::max(1, view.height) * scale, scale))
    return false;
  p.screen_w = sw;
  p.screen_h = sh;
  p.frame_w = cairo_image_surface_get_width(p.frame);
  p.frame_h = cairo_image_surface_get_height(p.frame);
  p.scale = scale;
  return true;
}

std::uint32_t* pixel_row(cairo_surface_t* s, int y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                          static_cast<std::ptrdiff_t>(y) *
                                              cairo_image_surface_get_stride(s));
}

bool all_clear(const std::uint32_t* px, int n) {
  for (int i = 0; i < n; ++i)
    if (px[i]) return false;
  return true;
}

// Where the frame goes on the screen, in device pixels, or nothing when it is not to be shown.
bool place_frame(Painter& p, int& ox, int& oy) {
  ox = oy = 0;
  if (!p.tagged) return true;
  std::uint32_t* top = pixel_row(p.frame, 0);
  if ((top[0] & kOpaque) != kOpaque) return false;
  const std::uint32_t tag = top[0] & ~kOpaque;
  const auto part = std::find_if(p.parts.begin(), p.parts.end(),
                                 [tag](const Part& q) { return q.tag == tag; });
  if (part == p.parts.end() || part->width * p.scale != p.frame_w ||
      part->height * p.scale != p.frame_h)
    return false;
  ox = part->x * p.scale;
  oy = part->y * p.scale;
  // The tag is no part of the picture: its pixels take their right-hand neighbour's.
  for (int y = 0; y < std::min(p.scale, p.frame_h); ++y) {
    std::uint32_t* row = pixel_row(p.frame, y);
    for (int x = 0; x < p.scale; ++x) row[x] = p.frame_w > p.scale ? row[p.scale] : 0;
  }
  return true;
}

// A picture placed on the window: its pixels where it lies, clear everywhere else.
struct Placed {
  cairo_surface_t* surface;
  cairo_rectangle_int_t at;
};

// Whether two placed pictures have the same pixels in row `y` from `x0` to `x1`.
bool same_run(const Placed& a, const Placed& b, int y, int x0, int x1) {
  const auto row = [y](const Placed& q) -> const std::uint32_t* {
    if (!q.surface || y < q.at.y || y >= q.at.y + q.at.height) return nullptr;
    return pixel_row(q.surface, y - q.at.y);
  };
  const std::uint32_t* ra = row(a);
  const std::uint32_t* rb = row(b);
  int cuts[6] = {x0, x1, x0, x0, x0, x0};
  if (ra) {
    cuts[2] = std::clamp(a.at.x, x0, x1);
    cuts[3] = std::clamp(a.at.x + a.at.width, x0, x1);
  }
  if (rb) {
    cuts[4] = std::clamp(b.at.x, x0, x1);
    cuts[5] = std::clamp(b.at.x + b.at.width, x0, x1);
  }
  std::sort(std::begin(cuts), std::end(cuts));
  for (int i = 0; i + 1 < 6; ++i) {
    const int u = cuts[i], v = cuts[i + 1];
    if (u >= v) continue;
    const std::uint32_t* pa = ra && u >= a.at.x && v <= a.at.x + a.at.width ? ra + (u - a.at.x)
                                                                            : nullptr;
    const std::uint32_t* pb = rb && u >= b.at.x && v <= b.at.x + b.at.width ? rb + (u - b.at.x)
                                                                            : nullptr;
    const auto n = static_cast<std::size_t>(v - u);
    if (pa && pb) {
      if (std::memcmp(pa, pb, n * 4) != 0) return false;
    } else if (pa || pb) {
      if (!all_clear(pa ? pa : pb, v - u)) return false;
    }
  }
  return true;
}

// Adds to `changed`, in logical pixels, the tiles within `area` where the window would change
// from `was` to `now`.
void changed_tiles(const Painter& p, const cairo_rectangle_int_t& area, const Placed& was,
                   const Placed& now, cairo_region_t* changed) {
  const int tx0 = area.x / kTile, ty0 = area.y / kTile;
  const int tx1 = (area.x + area.width + kTile - 1) / kTile;
  const int ty1 = (area.y + area.height + kTile - 1) / kTile;
  for (int ty = ty0; ty < ty1; ++ty) {
    for (int tx = tx0; tx < tx1; ++tx) {
      const int x0 = tx * kTile, y0 = ty * kTile;
      const int x1 = std::min(x0 + kTile, p.screen_w), y1 = std::min(y0 + kTile, p.screen_h);
      if (x0 >= x1 || y0 >= y1) continue;
      bool differs = false;
      for (int y = y0; y < y1 && !differs; ++y) differs = !same_run(was, now, y, x0, x1);
      if (!differs) continue;
      // Logical pixels, rounded outwards.
      const int lx = x0 / p.scale, ly = y0 / p.scale;
      const cairo_rectangle_int_t r{lx, ly, (x1 + p.scale - 1) / p.scale - lx,
                                    (y1 + p.scale - 1) / p.scale - ly};
      cairo_region_union_rectangle(changed, &r);
    }
  }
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

// The view's current frame into `frame`: drawn by the view when WebKit composites it, else the
// pixels its updates made. False when there is none of the view's size yet.
bool frame_of_view(Painter& p) {
  cairo_t* cr = cairo_create(p.frame);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  bool ready = true;
  if (composited(p)) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    gtk_widget_draw(p.view, cr);
  } else if (p.view_pixels && cairo_image_surface_get_width(p.view_pixels) == p.frame_w &&
             cairo_image_surface_get_height(p.view_pixels) == p.frame_h) {
    cairo_set_source_surface(cr, p.view_pixels, 0, 0);
    cairo_paint(cr);
  } else {
    ready = false;
  }
  cairo_destroy(cr);
  cairo_surface_flush(p.frame);
  return ready;
}

bool any_drawn(cairo_surface_t* s, const cairo_rectangle_int_t& r) {
  for (int y = r.y; y < r.y + r.height; ++y)
    if (!all_clear(pixel_row(s, y) + r.x, r.width)) return true;
  return false;
}

// What one take found: no copy at all, nothing to take yet (the copy from before a resize), or
// the part asked for or the whole of a new copy taken.
enum class Took { no_copy, nothing, part, whole };

// WebKit laid an update into its copy of a view it draws without GL compositing and asks for
// `region` (logical pixels of the view) to be redrawn: the pixels are taken into the view's own
// and left clear in WebKit's copy, so that the next update there is laid over nothing. A new
// copy (the view has a new size, or WebKit dropped the last one while the window was hidden)
// holds the whole view and is taken whole.
Took take_update(Painter& p, const cairo_region_t* region) {
  cairo_surface_t* store = backing_store_of(p.view);
  if (!store) return Took::no_copy;
  const int scale = std::max(1, gtk_widget_get_scale_factor(p.view));
  GtkAllocation view;
  gtk_widget_get_allocation(p.view, &view);
  const int w = cairo_image_surface_get_width(store), h = cairo_image_surface_get_height(store);
  // A copy of another size is the one from before the view's last resize: the next update
  // comes in a new copy of the new size, drawn whole.
  if (w != view.width * scale || h != view.height * scale) return Took::nothing;
  const bool fresh = store != p.store;
  if (fresh) {
    if (p.store) cairo_surface_destroy(p.store);
    p.store = cairo_surface_reference(store);
  }
  if (!fit(p.view_pixels, w, h, scale)) return Took::nothing;
  const cairo_rectangle_int_t all{0, 0, w, h};
  cairo_region_t* taken = cairo_region_create_rectangle(&all);
  if (!fresh) {
    // In device pixels, within the copy.
    cairo_region_t* asked = cairo_region_create();
    for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region, i, &r);
      r = {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
      cairo_region_union_rectangle(asked, &r);
    }
    cairo_region_intersect(taken, asked);
    cairo_region_destroy(asked);
  }
  cairo_surface_flush(store);
  cairo_surface_flush(p.view_pixels);
  // Only WebKit asks for part of the view. The whole of it GTK asks for too (a window mapped,
  // say), with nothing new in the copy: then the view's pixels stay as they are. Every frame
  // of WebKit's holds something drawn, the part's tag at least.
  if (fresh || cairo_region_num_rectangles(taken) != 1 ||
      cairo_region_contains_rectangle(taken, &all) != CAIRO_REGION_OVERLAP_IN ||
      any_drawn(store, all)) {
    for (int i = 0; i < cairo_region_num_rectangles(taken); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(taken, i, &r);
      const auto bytes = static_cast<std::size_t>(r.width) * 4;
      for (int y = r.y; y < r.y + r.height; ++y) {
        std::uint32_t* from = pixel_row(store, y) + r.x;
        std::memcpy(pixel_row(p.view_pixels, y) + r.x, from, bytes);
        std::memset(from, 0, bytes);
      }
    }
    cairo_surface_mark_dirty(store);
    cairo_surface_mark_dirty(p.view_pixels);
  }
  cairo_region_destroy(taken);
  return fresh ? Took::whole : Took::part;
}

// Draws the view's current frame off screen, places it and has the window redraw the tiles that
// changed (all of them when what the window shows is not known) and whatever else it was asked
// for.
gboolean draw_frame(gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  p.pending = 0;
  GdkWindow* gdk = gtk_widget_get_window(p.window);
  if (!gdk || !gtk_widget_is_drawable(p.view) || resizing(p) || !fit_surfaces(p))
    return G_SOURCE_REMOVE;

  if (!frame_of_view(p)) return G_SOURCE_REMOVE;

  cairo_region_t* changed = cairo_region_create();
  const cairo_rectangle_int_t window{0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
  int ox = 0, oy = 0;
  if (place_frame(p, ox, oy)) {
    cairo_surface_mark_dirty(p.frame);  // the tag's pixels were written by hand
    const cairo_rectangle_int_t all{0, 0, p.screen_w, p.screen_h};
    const Placed now{p.frame, {ox, oy, p.frame_w, p.frame_h}};
    if (p.known) {
      cairo_rectangle_int_t area = now.at, was = p.at;
      gdk_rectangle_union(&area, &was, &area);
      gdk_rectangle_intersect(&area, &all, &area);
      changed_tiles(p, area, Placed{p.shown, p.at}, now, changed);
    } else {
      cairo_region_union_rectangle(changed, &window);
    }
    // The frame placed is what the window shows now; the old copy takes the next frame.
    std::swap(p.shown, p.frame);
    p.at = now.at;
    p.known = true;
  }
  // A frame that changed nothing was asked for by someone else (the server lost the window's
  // pixels, say): the whole window is redrawn.
  if (cairo_region_is_empty(changed) && p.whole_asked)
    cairo_region_union_rectangle(changed, &window);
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

bool exactly(const cairo_region_t* region, const cairo_rectangle_int_t& rect) {
  if (cairo_region_num_rectangles(region) != 1) return false;
  cairo_rectangle_int_t r;
  cairo_region_get_rectangle(region, 0, &r);
  return gdk_rectangle_equal(&r, &rect);
}

// What WebKit updated in a view it draws without GL compositing, taken at once, before
// another update is laid over it.
void take_updates(Painter& p, const cairo_region_t* in_view) {
  if (p.taking) {
    if (!p.to_take) p.to_take = cairo_region_create();
    cairo_region_union(p.to_take, in_view);
    return;
  }
  if (cairo_region_is_empty(in_view)) return;
  p.taking = true;
  // What was taken meanwhile is clear in WebKit's copy now: it is not taken again.
  cairo_region_t* done = cairo_region_create();
  const auto take = [&p, done](const cairo_region_t* asked) {
    cairo_region_t* left = cairo_region_copy(asked);
    cairo_region_subtract(left, done);
    Took took = Took::nothing;
    if (!cairo_region_is_empty(left)) took = take_update(p, left);
    if (took == Took::whole) {
      GtkAllocation view;
      gtk_widget_get_allocation(p.view, &view);
      cairo_region_union_rectangle(done, &view);
    } else if (took == Took::part) {
      cairo_region_union(done, left);
    }
    cairo_region_destroy(left);
    return took != Took::no_copy;
  };
  bool found = take(in_view);
  while (p.to_take) {
    cairo_region_t* next = p.to_take;
    p.to_take = nullptr;
    if (found) found = take(next);
    cairo_region_destroy(next);
  }
  cairo_region_destroy(done);
  p.taking = false;
  p.misses = found ? 0 : p.misses + 1;
  // Until the page has drawn, WebKit keeps no copy; a loaded page that still has none after
  // this many redraws is drawn by another WebKit than this one: it composites the view from
  // then on, and its frames are drawn as they are.
  if (p.loaded && p.misses >= kMissesBeforeCompositing) {
    g_warning("the overlay's view keeps no pixels of its own; it is composited from now on");
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(p.view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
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
  cairo_region_t* beside = cairo_region_copy(region);
  if (!composited(*p)) {
    cairo_region_t* in_view = cairo_region_copy(region);
    cairo_region_intersect_rectangle(in_view, &view);
    take_updates(*p, in_view);
    cairo_region_destroy(in_view);
    cairo_region_subtract_rectangle(beside, &view);
  } else if (exactly(region, view)) {
    // The whole view and nothing else: a new frame, placed and compared, not redrawn as it is.
    cairo_region_subtract_rectangle(beside, &view);
  }
  if (cairo_region_contains_rectangle(region, &whole) == CAIRO_REGION_OVERLAP_IN) {
    p->whole_asked = true;
  } else if (!cairo_region_is_empty(beside)) {
    if (!p->asked) p->asked = cairo_region_create();
    cairo_region_union(p->asked, beside);
  }
  cairo_region_destroy(beside);
  cairo_region_subtract(region, region);
  schedule(*p);
}

// The window shows the copy of the last frame placed; the view itself is not drawn again here.
// Cairo sends an image to the X server through a shared-memory pool sized for the largest
// piece it ever sent at once (eight times it), and keeps that pool for as long as anything is
// drawn: one screen-sized frame (the first ones, before the page names its parts, or the card)
// would keep 64 MB of it, 16 MB touched, for the rest of the day. So the copy goes in strips
// of a few rows, each small enough for a pool of 2 MB.
gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  if (p.shown && p.known) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, p.shown, static_cast<double>(p.at.x) / p.scale,
                             static_cast<double>(p.at.y) / p.scale);
    // Whole logical rows: the frame and where it lies are in whole logical pixels, so the
    // strips meet exactly (drawn OVER twice, a row of soft edges would darken).
    const int rows = std::max(1, kStripBytes / cairo_image_surface_get_stride(p.shown) / p.scale);
    const int x = p.at.x / p.scale, w = p.at.width / p.scale;
    const int top = p.at.y / p.scale, h = p.at.height / p.scale;
    for (int y = 0; y < h; y += rows) {
      cairo_rectangle(cr, x, top + y, w, std::min(rows, h - y));
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
  return TRUE;
}

void hook(GdkWindow* gdk, Painter* p) {
  if (!gdk) return;
  g_object_set_data(G_OBJECT(gdk), kKey, p);
  gdk_window_set_invalidate_handler(gdk, p ? on_invalidate : nullptr);
}

void on_view_allocated(GtkWidget*, GdkRectangle*, gpointer data) {
  schedule(*static_cast<Painter*>(data));
}

void on_realize(GtkWidget* window, gpointer data) {
  hook(gtk_widget_get_window(window), static_cast<Painter*>(data));
}

void on_unrealize(GtkWidget* widget, gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  hook(gtk_widget_get_window(widget), nullptr);
  p.known = false;
}

// A window that was not on screen has lost its pixels.
void on_map(GtkWidget*, gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  p.known = false;
  schedule(p);
}

void view_to_window(Painter& p) {
  p.parts.clear();
  p.tagged = false;
  if (p.window_w > 0 && p.window_h > 0)
    gtk_widget_set_size_request(p.view, p.window_w, p.window_h);
}

// A new page names no parts yet: its frames go at the origin again until it does.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& p = *static_cast<Painter*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    view_to_window(p);
    p.loaded = false;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    p.loaded = true;
    p.misses = 0;
  }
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
  if (!p || tag == 0 || tag > 0xffffffu || width < 1 || height < 1 || x < 0 || y < 0 ||
      x + width > p->window_w || y + height > p->window_h)
    return false;
  std::erase_if(p->parts, [tag](const Part& q) { return q.tag == tag; });
  p->parts.push_back(Part{tag, x, y, width, height});
  while (p->parts.size() > kParts) p->parts.pop_front();
  p->tagged = true;
  gtk_widget_set_size_request(p->view, width, height);
  return true;
}

}  // namespace purrwick::linux_platform
