#include "linux/host/overlay/overlay_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "linux/host/cairo_handles.h"
#include "linux/host/logical_pixels.h"
#include "linux/host/overlay/overlay_paint.h"
#include "linux/host/overlay/view_part.h"

// After the program's own headers: X11's macros (None, Status) would break them.
#include <gdk/gdkx.h>

namespace purrwick::linux_platform {
namespace {

// Without a compositing manager nothing sees the alpha of the overlay's pixels: a clear pixel
// shows black. WebKit's renderer there lays each changed part of the page over what it showed
// before, so where the page turned transparent (the spot the dragged cat just left) the old
// frame would stay. An opaque black page shows the very same pixels and covers the old frame.
void paint_over_black(WebKitWebView* view, bool opaque) {
  const GdkRGBA background{0, 0, 0, opaque ? 1.0 : 0.0};
  webkit_web_view_set_background_color(view, &background);
}

}  // namespace

void OverlayWindow::hold_view(GtkWidget* window, GtkWidget* view) {
  if (!painted_) {
    gtk_container_add(GTK_CONTAINER(window), view);
    return;
  }
  GtkWidget* fixed = gtk_fixed_new();
  gtk_fixed_put(GTK_FIXED(fixed), view, 0, 0);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  gtk_widget_show(fixed);
  draw_changes_only(window, view);
}

void OverlayWindow::resize(GtkWidget* window, GtkWidget* view, int width, int height) {
  if (painted_) {
    overlay_resized(window, width, height);
  } else {
    gtk_widget_set_size_request(view, width, height);
  }
}

bool OverlayWindow::own_command(GtkWidget* window, CommandCall& call) {
  if (call.name != "set_view" || !painted_) return false;
  const std::optional<ViewPart> part = view_part_of(call.args_json);
  if (!part) {
    call.reply->reject(
        fail(ErrorCode::InvalidArgs, "set_view takes whole numbers tag, x, y, width and height"));
  } else if (!show_overlay_part(window, part->tag, static_cast<int>(part->x),
                                static_cast<int>(part->y), static_cast<int>(part->width),
                                static_cast<int>(part->height))) {
    call.reply->reject(fail(ErrorCode::DoesNotFit, "the part does not fit the overlay"));
  } else {
    call.reply->resolve("null");
  }
  return true;
}

void OverlayWindow::set_ignore_cursor(GtkWidget* window, bool ignore) {
  ignore_cursor_ = ignore;
  apply_input_shape(window);
}

// An empty input region: every click and movement goes to whatever lies below.
void OverlayWindow::apply_input_shape(GtkWidget* window) {
  if (ignore_cursor_) {
    RegionHandle empty(cairo_region_create());
    gtk_widget_input_shape_combine_region(window, empty.get());
    if (GdkWindow* gdk = gtk_widget_get_window(window))
      gdk_window_input_shape_combine_region(gdk, empty.get(), 0, 0);
  } else {
    gtk_widget_input_shape_combine_region(window, nullptr);
  }
}

void OverlayWindow::realized(GtkWidget* window, WebKitWebView* view, std::optional<Rect> clip) {
  shape_applied_ = false;  // a new native window has no shape yet
  // GDK paces a window's frames by the compositor's word that the last one was drawn, where
  // the compositing window manager offers that (mutter does; xcompmgr and picom do not). It
  // gives that word only for the windows it manages, and the override-redirect overlay is none
  // of them: GDK would hold the overlay's frame clock after its first frame, for good, and the
  // painter's frames would never reach the window (no cat under GNOME on Wayland, as long as
  // nothing else on the screen changed). No one answers the overlay's frames, so none waits.
  if (GdkWindow* gdk = gtk_widget_get_window(window); gdk && GDK_IS_X11_WINDOW(gdk))
    gdk_x11_window_set_frame_sync_enabled(gdk, FALSE);
  mapped(window, view, clip);
}

void OverlayWindow::mapped(GtkWidget* window, WebKitWebView* view, std::optional<Rect> clip) {
  apply_input_shape(window);
  update_shape(window, view, clip);
}

void OverlayWindow::update_shape(GtkWidget* window, WebKitWebView* view, std::optional<Rect> area) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk) return;
  std::optional<ShapeRect> clip;  // none: the whole window shows
  if (!gdk_screen_is_composited(gtk_widget_get_screen(window))) {
    ShapeRect r;
    if (area) {
      int origin_x = 0, origin_y = 0;
      gdk_window_get_origin(gdk, &origin_x, &origin_y);
      const int scale = gtk_widget_get_scale_factor(window);
      r = {to_logical(area->left, scale) - origin_x, to_logical(area->top, scale) - origin_y,
           to_logical(area->right - area->left, scale),
           to_logical(area->bottom - area->top, scale)};
    }
    clip = r;
  }
  // The overlay follows the hit-box many times a second: only a change reaches the server.
  const bool same = shaped_ == clip.has_value() && (!clip || *clip == shape_);
  if (same && shape_applied_) return;
  if (shaped_ != clip.has_value()) {
    paint_over_black(view, clip.has_value());
    draw_whole_next_frame(window);
  }
  shape_applied_ = true;
  shaped_ = clip.has_value();
  if (!clip) {
    gdk_window_shape_combine_region(gdk, nullptr, 0, 0);
    return;
  }
  shape_ = *clip;
  const cairo_rectangle_int_t rect{shape_.x, shape_.y, shape_.width, shape_.height};
  RegionHandle region(cairo_region_create_rectangle(&rect));
  gdk_window_shape_combine_region(gdk, region.get(), 0, 0);
}

}  // namespace purrwick::linux_platform
