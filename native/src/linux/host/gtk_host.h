// The web-view application host on GTK 3 and WebKitGTK 4.1: web-view windows by label, the
// page store on a custom URI scheme of one web context, __HOST__ in every page with the command
// bridge and events, the hit-box window on X11, the tray, and the main loop with its run events.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/manifest.h"
#include "linux/system/gobject_ptr.h"
#include "platform/geometry.h"
#include "util/c_handle.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GMainLoop GMainLoop;

namespace purrwick::linux_platform {

class WebWindow;
class X11Hitbox;
class GtkTray;
class X11Stacking;

void release_main_loop(GMainLoop* loop);  // g_main_loop_unref

// The custom URI scheme the pages are served on: purrwick://localhost/<key>.
inline constexpr const char* kPageScheme = "purrwick";
inline constexpr const char* kPageOrigin = "purrwick://localhost";

struct GtkHostOptions {
  // Called once on the main thread when the loop is ready; an error ends the process.
  std::function<Status()> setup;
  // Answers every command a page sends, on the main thread.
  CommandHandler command_handler;
  // SIGTERM, SIGINT or SIGHUP arrived: on the main thread, in the loop.
  std::function<void()> on_end_signal;
  // The display went away: on a thread of its own, with no loop to post to and at most
  // kDisplayLostLimit before the process ends.
  std::function<void()> on_display_lost;
};

inline constexpr std::chrono::milliseconds kDisplayLostLimit{3000};

// How long a closed window is kept before it may go, calls under way aside.
inline constexpr int kClosedWindowGraceSeconds = 30;

class GtkHost final : public Host {
 public:
  // Opens the display and builds the web context; an error when there is no display.
  static Result<std::unique_ptr<GtkHost>> build(const AppManifest& manifest,
                                                GtkHostOptions options);
  ~GtkHost() override;

  // Runs the loop until an exit request goes through; returns its exit code. The callback
  // hears every run event and may refuse an exit request.
  int run(std::function<void(RunEvent&)> on_run_event);

  Result<Window*> create_window(const WindowOptions& options) override;
  Window* window(std::string_view label) override;
  Status emit(std::string_view event, std::string payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  bool post_to_main(std::function<void()> work) override;
  bool request_exit(int code) override;
  std::optional<std::string> config_dir() override;
  Result<std::unordered_map<std::string, std::shared_ptr<TrayMenuItem>>> create_tray(
      TrayOptions options) override;
  Result<Hitbox*> create_hitbox(HitboxOptions options) override;
  Hitbox* hitbox() override;

  // For the windows (main thread).
  const AppManifest& manifest() const { return manifest_; }
  WebKitWebContext* web_context() const { return context_.get(); }
  // The view whose web process a new window's page shares: the overlay's, else any window's;
  // none while there is no window.
  WebKitWebView* process_peer();
  // Whether the GL that WebKit renders with is a software rasteriser, as found at start.
  bool software_gl() const { return software_gl_; }
  void dispatch_command(CommandCall call);
  void window_closed(WebWindow* window);
  void window_hidden(const std::string& label);
  // The overlay's visible part while there is no compositing manager: the cat's rectangle as
  // the page last reported it for the hit-box (screen pixels); none before the first report.
  std::optional<Rect> overlay_clip() const { return overlay_clip_; }
  void set_overlay_clip(Rect rect);
  // Shapes every overlay again (the clip or the compositing state changed).
  void set_overlay_clip_refresh();

 private:
  GtkHost(const AppManifest& manifest, GtkHostOptions options);
  void raise_run_event(RunEvent& event);
  void flush_events();
  void exit_loop(int code);

  struct PendingEvent {
    std::string target;  // a label, or "*" for every window
    std::string name;
    std::string payload;
  };

  const AppManifest& manifest_;
  GtkHostOptions options_;
  GObjectPtr<WebKitWebContext> context_;
  bool software_gl_ = true;
  CHandle<GMainLoop, release_main_loop> loop_;
  std::function<void(RunEvent&)> on_run_event_;
  std::optional<int> exit_code_;

  mutable std::mutex windows_mutex_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  // A closed window stays allocated (and answers every call with an error) while anything may
  // still reach it: a pointer that another thread looked up before the close is used within
  // moments, so the window goes once it has been closed for kClosedWindowGrace and no call into
  // it is under way (main thread).
  struct Closed {
    std::unique_ptr<WebWindow> window;
    std::int64_t closed_at_us = 0;  // the monotonic clock's
  };
  std::vector<Closed> closed_;
  unsigned release_source_ = 0;  // the GLib timeout that releases them; 0 when none is set
  void arm_release();
  void release_closed_windows();

  std::mutex events_mutex_;
  std::vector<PendingEvent> events_;
  bool flush_posted_ = false;

  std::unique_ptr<X11Hitbox> hitbox_;
  std::unique_ptr<GtkTray> tray_;
  std::unique_ptr<X11Stacking> stacking_;
  std::optional<Rect> overlay_clip_;
};

}  // namespace purrwick::linux_platform
