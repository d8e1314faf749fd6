// The desktop as the program reads and drives it: the foreground window, its title, process and
// rectangle, the work area, the pointer and input idle time, and the few inputs the program
// injects. One instance per thread that uses it; implementations need not be thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/geometry.h"

namespace purrwick {

// A top-level window's native handle as a signed 64-bit number; 0 is no window.
using WindowId = std::int64_t;

// What became of an input meant for one window.
enum class InputResult { Sent, NotInFront, Failed };

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The window the user works in, or 0 when there is none.
  virtual WindowId foreground_window() = 0;
  // The window's title as valid UTF-8; empty when it has none or is gone.
  virtual std::string window_title(WindowId window) = 0;
  // The owning process id; 0 when unknown.
  virtual std::uint32_t window_pid(WindowId window) = 0;
  // The full path of the process's executable image; empty when unknown.
  virtual std::string process_image_path(std::uint32_t pid) = 0;
  // The window's outer rectangle in root (screen) coordinates.
  virtual std::optional<Rect> window_rect(WindowId window) = 0;
  // The primary work area, or none when it cannot be read (callers fall back to 0,0,1920,1080).
  virtual std::optional<WorkArea> work_area() = 0;
  // Waits until something that can move the work area may have changed (the work area, a bar's
  // strut, a window mapped or gone, the window in front or its full-screen state, the screen's
  // size), or until the limit has passed; true then. False, at once, when this desktop cannot
  // tell: the caller reads again on a clock of its own.
  virtual bool wait_for_work_area_change(std::chrono::milliseconds limit) = 0;
  // The pointer's screen position.
  virtual std::optional<PixelPoint> cursor_position() = 0;
  // Milliseconds since the last keyboard or pointer input.
  virtual std::optional<std::uint64_t> input_idle_ms() = 0;

  // Ctrl+W to the window, only while it is the window in front: the check and the keystroke
  // are one step that no switch of window can come between (a keystroke goes to whatever has
  // the focus when it lands). NotInFront, and nothing sent, when another window is in front.
  virtual InputResult send_ctrl_w(WindowId window) = 0;
  // Moves the pointer to a screen point and clicks the left button there, only while the window
  // is in front and the point is on it, checked in the same one step.
  virtual InputResult click_at(PixelPoint point, WindowId window) = 0;
  // Whether the window takes a polite close request. One that does not would be ended by force
  // (a window manager kills such a client), so it is never asked.
  virtual bool accepts_close_request(WindowId window) = 0;
  // Asks a window politely to close (never kills its process); false, and nothing sent, for a
  // window that does not accept the request.
  virtual bool request_close(WindowId window) = 0;
};

}  // namespace purrwick
