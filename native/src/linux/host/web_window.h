// One web-view window: a GtkWindow holding a WebKitWebView that shows a page of the store.
// Every call may come from any thread and is carried out on the main thread.
//
// On X11: a window that must never be activated (the overlay) is override-redirect, so that no
// window manager frame swallows the clicks that its empty input shape lets through; while no
// compositing manager runs, a transparent overlay is clipped to the cat's rectangle, since its
// transparent pixels would otherwise paint the desktop black.
#pragma once

#include <optional>
#include <string>

#include "host/host.h"
#include "linux/system/gobject_ptr.h"
#include "platform/geometry.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace purrwick::linux_platform {

class GtkHost;

class WebWindow final : public Window {
 public:
  // Main thread. Builds the window hidden and starts loading its page; shows it when its
  // WindowOptions asks for a visible window.
  static Result<std::unique_ptr<WebWindow>> create(GtkHost& host, const WindowOptions& options);
  ~WebWindow() override;

  const std::string& label() const override { return options_.label; }
  Status show() override;
  Status hide() override;
  Result<bool> is_visible() override;
  Status focus() override;
  Status unminimise() override;
  Status set_position(std::int32_t x, std::int32_t y) override;
  Status set_size(std::int32_t width, std::int32_t height) override;
  Status set_ignore_cursor(bool ignore) override;
  std::optional<double> scale_factor() override;

  // Main thread.
  const WindowOptions& options() const { return options_; }
  WebKitWebView* view() const { return view_; }
  bool closed() const { return widget_ == nullptr; }
  // Runs one script in the page (event delivery).
  void evaluate(const std::string& script);
  // Applies the bounding shape that the compositing state and the overlay clip call for.
  void update_shape();
  // The X window id once realized; 0 before.
  unsigned long x_window() const;
  // Main thread: GTK has the window on screen (no round trip to the X server).
  bool mapped() const;
  // The overlay, drawn by its own painter: only the part of it that shows something.
  bool overlay_painted() const;
  // A transparent window the user works in (the note popup), drawn by the same painter as the
  // overlay where the overlay is drawn on the CPU, but whole.
  bool popup_painted() const;

 private:
  WebWindow(GtkHost& host, WindowOptions options) : host_(host), options_(std::move(options)) {}
  void build();
  bool own_command(CommandCall& call);
  void apply_input_shape();
  void paint_over_black(bool opaque);
  Status live() const;

  // GTK's and WebKit's signal handlers, typed, in the source alone.
  struct Signals;

  GtkHost& host_;
  WindowOptions options_;
  GtkWidget* widget_ = nullptr;  // the GtkWindow; null once destroyed
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_;
  bool ignore_cursor_ = false;
  bool hiding_ = false;  // a hide() of our own is under way
  // A window that takes the keyboard is put on screen only once its page has loaded: keys
  // typed into it before then would reach no page and be lost.
  bool loaded_ = false;
  bool show_when_loaded_ = false;
  // The bounding shape last applied to the native window (overlays only).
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
