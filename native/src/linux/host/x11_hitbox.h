// The hit-box window on X11: an InputOnly, override-redirect window on GTK's own display
// connection. It takes the pointer over the cat and is never drawn (so it stays invisible with
// or without a compositing manager) and never managed (so it never becomes the active window).
// Its X events are read by a GDK event filter on the main thread.
#pragma once

#include <functional>
#include <memory>

#include "host/host.h"
#include "linux/host/key_hold.h"

namespace purrwick::linux_platform {

class X11Hitbox final : public Hitbox {
 public:
  // Main thread; the display must be GTK's X11 display.
  static Result<std::unique_ptr<X11Hitbox>> create(HitboxOptions options);
  ~X11Hitbox() override;

  Status move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  Status capture_pointer() override;
  void release_pointer() override;

  unsigned long x_window() const { return window_; }
  // An X event from GTK's connection; true when it was this window's.
  bool handle_xevent(const void* xevent);
  // Told of every move, in screen pixels (the overlay clips itself to it without compositing).
  std::function<void(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)> on_move;
  // Puts the window back in its place in the stacking after a move; unset, it goes to the top.
  std::function<void()> restack;

 private:
  explicit X11Hitbox(HitboxOptions options) : options_(std::move(options)) {}
  HitboxOptions options_;
  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
  unsigned long cursor_ = 0;
  // Double clicks: a second left press close enough in time and place to the first.
  unsigned long last_press_time_ = 0;
  int last_press_x_ = 0, last_press_y_ = 0;
  bool has_last_press_ = false;
  bool last_was_double_ = false;

  // Keys typed right after a double click (which opens the note popup) come before the popup
  // can have the keyboard: from the second press the hit-box holds them (key_hold.h).
  std::unique_ptr<X11KeyHold> key_hold_;
};

}  // namespace purrwick::linux_platform
