// One web-view window: a GtkWindow holding a WebKitWebView that shows a page of the store.
// Every call may come from any thread and is carried out on the main thread.
//
// The window's portable part is its options and its role (host/window_role.h), decided once
// when it is made; this is its native part, the same for every role but for what the role asks
// of it. What only the overlay has (its painter, "set_view", its stacking, its shapes) is in
// overlay/, the overlay's part made for it alone (overlay/overlay_window.h).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/window_role.h"
#include "linux/system/gobject_ptr.h"
#include "platform/geometry.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace purrwick::linux_platform {

class GtkHost;
class OverlayWindow;
class PageKeyHold;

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
  WindowRole role() const { return role_; }
  WebKitWebView* view() const { return view_; }
  bool closed() const { return widget_ == nullptr; }
  // Any thread: calls made through the Window interface that have not ended yet, counted from
  // the calling thread until the main thread has carried them out (or dropped them).
  int calls_under_way() const { return calls_.load(); }
  // Runs one script in the page (event delivery).
  void evaluate(const std::string& script);
  // The overlay: applies the bounding shape that the compositing state and the overlay clip
  // call for. Any other window has none.
  void update_shape();
  // The X window id once realized; 0 before.
  unsigned long x_window() const;
  // Main thread: GTK has the window on screen (no round trip to the X server).
  bool mapped() const;

 private:
  WebWindow(GtkHost& host, WindowOptions options);
  // The steps of building the window, in this order.
  GtkWidget* make_window();
  void make_transparent(GtkWidget* window);
  void make_content_manager();
  GtkWidget* make_view();
  void paint_background(GtkWidget* window);
  void size_view(GtkWidget* window, GtkWidget* view);
  void hold_view(GtkWidget* window, GtkWidget* view);
  void connect_signals(GtkWidget* window, GtkWidget* view);
  void load_page();
  void build();

  // Every window but the overlay (override-redirect) is managed by the window manager.
  bool managed() const { return role_ != WindowRole::overlay; }
  // The overlay, drawn by its own painter: only the part of it that shows something.
  bool overlay_painted() const;
  // The note popup, drawn by the same painter as the overlay where the overlay is drawn on the
  // CPU, but whole.
  bool popup_painted() const;
  // Drawn on the CPU: the painted windows' frames are taken from WebKit's own copy of the view.
  bool drawn_on_cpu() const;
  bool fixed_by_hints() const;
  bool own_command(CommandCall& call);
  Status live() const;
  // Counts one call as under way for as long as the answer (or the work posted) is kept.
  std::shared_ptr<void> under_way();

  // GTK's and WebKit's signal handlers, typed, in the source alone.
  struct Signals;

  GtkHost& host_;
  WindowOptions options_;
  WindowRole role_;
  std::unique_ptr<OverlayWindow> overlay_;  // the overlay's own part; null for other roles
  // The popup's keys, kept until its page knows it has the focus (key_hold.h); null for others.
  std::unique_ptr<PageKeyHold> page_keys_;
  GtkWidget* widget_ = nullptr;  // the GtkWindow; null once destroyed
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_;
  bool hiding_ = false;  // a hide() of our own is under way
  // A window that takes the keyboard is put on screen only once its page has loaded: keys
  // typed into it before then would reach no page and be lost.
  bool loaded_ = false;
  bool show_when_loaded_ = false;
  // The popup under sway: where it was asked to go (the X screen's pixels), and how many
  // times sway has been asked to put it there since it was last mapped or moved.
  std::optional<PixelPoint> asked_at_;
  int placings_ = 0;
  std::atomic<int> calls_{0};
};

}  // namespace purrwick::linux_platform
