// The web-view application host as the core uses it: windows by label, events to pages, the
// command bridge, posting work to the main thread, exit control and the tray.
// The GTK/WebKitGTK implementation lives in linux/; tests use a recording fake.
//
// Which thread may call what. The host's loop runs on the main thread.
// - Any thread: emit, emit_to, post_to_main, request_exit, config_dir, every TrayMenuItem call,
//   and the window calls: create_window, window, every Window call, create_tray and
//   create_hitbox. Made off the main thread, a window call is carried to it and waited for; it
//   fails when the loop has ended or does not answer in time.
// - Main thread only: every Hitbox call (the hit-box lives on the main loop's pointer events).
//   Made on another thread it fails, and the window is left alone.
// Both the real host and the tests' fake keep this.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.h"

namespace purrwick {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// How a window is created. Sizes are logical pixels; positions later are physical.
struct WindowOptions {
  std::string label;  // "pet", "settings", "note"
  std::string page;   // page store path, e.g. "/pet.html"
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool resizable = true;
  bool visible = true;
  bool transparent = false;
  std::optional<Rgba> background;  // window and page background
  bool decorations = true;
  bool always_on_top = false;
  bool focused = true;
  bool skip_taskbar = false;
  bool shadow = true;
  // Never becomes the active window and is never managed as one (the overlay). Fixed at
  // creation: some window systems cannot change it on a live window.
  bool no_activate = false;
};

// A window of the host. Calls from any thread (carried to the main thread); failures are
// reported, and the callers decide whether they matter.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Status focus() = 0;
  virtual Status unminimise() = 0;
  virtual Status set_position(std::int32_t x, std::int32_t y) = 0;  // physical pixels
  virtual Status set_size(std::int32_t width, std::int32_t height) = 0;  // physical pixels
  virtual Status set_ignore_cursor(bool ignore) = 0;
  // Physical pixels per logical pixel; none when the host cannot tell.
  virtual std::optional<double> scale_factor() = 0;
};

// One answer per command call, from any thread. A rejection carries the error text the
// page's promise rejects with and, beside it, the error's code, which is what a page acts on.
class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void resolve(std::string json) = 0;  // the reply as compact JSON text
  void reject(Error error) { send_error(std::move(error)); }
  void reject(std::string text) { send_error(Error{std::move(text)}); }  // without a code

 protected:
  virtual void send_error(Error error) = 0;
};

struct CommandCall {
  std::string window_label;  // the calling page's window
  std::string name;          // compared exactly
  std::string args_json;     // the argument object as JSON text
  std::shared_ptr<CommandReply> reply;
};

using CommandHandler = std::function<void(CommandCall call)>;

// The tray icon's menu. Item ids are what the menu handler receives.
struct TrayMenuEntry {
  enum class Kind { Item, Check, Separator };
  Kind kind = Kind::Item;
  std::string id;
  std::string text;
  bool checked = false;
};

// A menu item whose text, and for a check item its mark, can change later; both may be called
// from any thread. Setting the mark does not count as choosing the item.
class TrayMenuItem {
 public:
  virtual ~TrayMenuItem() = default;
  virtual void set_text(std::string text) = 0;
  virtual void set_checked(bool checked) = 0;
};

enum class TrayIconEvent { Click, DoubleClick, Other };

// Pointer input on the hit-box window, as the window procedure sees it. A second press of the
// left button within the system's double-click time and distance arrives as LeftDouble.
enum class HitInput { Move, LeftDown, LeftUp, LeftDouble, RightDown, RightUp };

struct HitboxOptions {
  std::string window_class;  // "PurrwickHitbox"
  std::string title;         // "Purrwick hitbox"
  std::int32_t x = -10000, y = -10000, width = 1, height = 1;  // screen pixels
  std::uint8_t alpha = 1;    // of 255
  std::function<void(HitInput input)> on_input;  // main thread
};

// The native hit-box window: tiny, always above the overlay, never focused, never drawn.
// Main thread only: a call from another thread fails (release_pointer does nothing).
class Hitbox {
 public:
  virtual ~Hitbox() = default;
  // Screen pixels; placed above every always-on-top window, without activating it.
  virtual Status move(std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height) = 0;
  // Keeps pointer input coming to the window while the left button is held.
  virtual Status capture_pointer() = 0;
  virtual void release_pointer() = 0;
};

// What the host's loop tells the run-event callback. An exit request carries the code of the
// request_exit that raised it, or none when the host raised it itself (its last window closed);
// the callback refuses one by setting prevent_exit.
struct RunEvent {
  enum class Kind { Ready, ExitRequested, WindowHidden, WindowClosed, Exit };
  Kind kind = Kind::Ready;
  // WindowHidden (by the user or the window system, not by Window::hide) and WindowClosed
  // (destroyed, however): the window's label.
  std::string label;
  std::optional<int> exit_code;    // ExitRequested, Exit
  bool prevent_exit = false;       // set by the callback for ExitRequested
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<std::uint8_t> icon_rgba;  // icon_size x icon_size RGBA pixels
  int icon_size = 32;
  std::vector<TrayMenuEntry> menu;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(TrayIconEvent event)> on_icon;
  // Main thread, just before the menu shows (for a host whose menu may hold stale marks).
  std::function<void()> on_menu_open;
};

class Host {
 public:
  virtual ~Host() = default;

  // Windows, from any thread (carried to the main thread).
  virtual Result<Window*> create_window(const WindowOptions& options) = 0;
  virtual Window* window(std::string_view label) = 0;  // null when there is none

  // Events to pages, from any thread; payload is JSON text ("null" for none).
  virtual Status emit(std::string_view event, std::string payload_json) = 0;
  virtual Status emit_to(std::string_view label, std::string_view event,
                         std::string payload_json) = 0;

  // Runs work on the main thread's loop; false when the loop is gone.
  virtual bool post_to_main(std::function<void()> work) = 0;

  // Asks the loop to end the process with this exit code; false when it cannot be delivered.
  virtual bool request_exit(int code) = 0;

  // The hit-box window (created from any thread); null before it exists.
  virtual Result<Hitbox*> create_hitbox(HitboxOptions options) = 0;
  virtual Hitbox* hitbox() = 0;

  // The per-user configuration folder for the application; none when unknown.
  virtual std::optional<std::string> config_dir() = 0;

  // The tray icon; returns its items that can change text, by id.
  virtual Result<std::unordered_map<std::string, std::shared_ptr<TrayMenuItem>>> create_tray(
      TrayOptions options) = 0;
};

}  // namespace purrwick
