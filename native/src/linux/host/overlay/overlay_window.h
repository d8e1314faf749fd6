// What only the overlay window has, beside its painter (overlay_paint.h): its view held at the
// size of the part of the page shown ("set_view"), the bounding shape that clips it to the cat
// while no compositing manager runs, and the empty input shape that lets every click through to
// what lies below. The window itself (web_window.h) makes it for the overlay alone and hands it
// its widgets on each call, as they are the window's.
//
// On X11 the overlay is override-redirect, so that no window manager frame swallows the clicks
// that its empty input shape lets through, and kept above every managed window
// (x11_stacking.h); while no compositing manager runs, its transparent pixels would paint the
// desktop black, so it is clipped to the cat's rectangle.
#pragma once

#include <optional>

#include "host/host.h"
#include "platform/geometry.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace purrwick::linux_platform {

class OverlayWindow {
 public:
  // `painted`: drawn by the painter (WebKit hands over whole frames, overlay_paint.h).
  explicit OverlayWindow(bool painted) : painted_(painted) {}

  bool painted() const { return painted_; }

  // Main thread, once, while the window is built: puts `view` into `window`, the only widget
  // in it; painted, the view is only as large as the part of the page that shows something,
  // and only what changes is redrawn.
  void hold_view(GtkWidget* window, GtkWidget* view);

  // Main thread: the window now has this size (logical pixels).
  void resize(GtkWidget* window, GtkWidget* view, int width, int height);

  // Main thread: answers "set_view" {tag, x, y, width, height}, the part of the page the view
  // shows now, in page pixels; false for any other call. It is the Linux host's own business
  // (how it keeps a screen-sized transparent view cheap), so it never reaches the program's
  // commands.
  bool own_command(GtkWidget* window, CommandCall& call);

  // Main thread: every click and movement goes to whatever lies below, or no longer does.
  void set_ignore_cursor(GtkWidget* window, bool ignore);

  // Main thread: the window has a new native window (realized), which has no shapes yet, or
  // went on screen: both shapes are applied again.
  void realized(GtkWidget* window, WebKitWebView* view, std::optional<Rect> clip);
  void mapped(GtkWidget* window, WebKitWebView* view, std::optional<Rect> clip);

  // Main thread: applies the bounding shape that the compositing state and `clip` (the cat's
  // rectangle in screen pixels, none before the page reported it) call for.
  void update_shape(GtkWidget* window, WebKitWebView* view, std::optional<Rect> clip);

 private:
  void apply_input_shape(GtkWidget* window);

  bool painted_;
  bool ignore_cursor_ = false;
  // The bounding shape last applied to the native window.
  bool shape_applied_ = false;
  bool shaped_ = false;
  // A rectangle in the window's logical pixels.
  struct ShapeRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ShapeRect&) const = default;
  };
  ShapeRect shape_;
};

}  // namespace purrwick::linux_platform
