/*
 * Keeps the hit-box window within reach of the work area and turns its mouse input into events.
 * place_hitbox maps coordinates relative to the work area to the screen, and hitbox_options
 * describes a window that starts parked and sends its input to hitbox_input. A single flag, set by
 * a press and cleared by the release, decides whether moves are reported.
 */
#include "app/hitbox.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "app/windows.h"

namespace purrwick {
namespace {

constexpr std::int32_t kParked = -10000;
constexpr std::int64_t kMinCap = 200;

bool dragging = false;  // main thread only

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void place_hitbox(Services& app, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  if (w < 1 || h < 1) {
    move_hitbox(app, kParked, kParked, 1, 1);
    return;
  }
  const WorkArea area = work_area(app.desktop);
  // Three quarters of the work area, but at least 200: a width of 1920 allows 1440, a width of 200
  // gives 150 and is raised to 200. Widening first keeps the multiplication from overflowing.
  const std::int64_t cap_w = std::max<std::int64_t>(kMinCap, 3 * std::int64_t{area.width} / 4);
  const std::int64_t cap_h = std::max<std::int64_t>(kMinCap, 3 * std::int64_t{area.height} / 4);
  const std::int64_t cw = std::min<std::int64_t>(w, cap_w);
  const std::int64_t ch = std::min<std::int64_t>(h, cap_h);
  // Wholly beside the work area at most, never farther away. A negative work-area size leaves
  // the upper bound below the lower one: the lower bound wins.
  const std::int64_t cx = std::max<std::int64_t>(-cw, std::min<std::int64_t>(x, area.width));
  // With a height of 1080 and a box 200 high, a y of 5000 becomes 1080 and a y of -900 becomes
  // -200.
  const std::int64_t cy = std::max<std::int64_t>(-ch, std::min<std::int64_t>(y, area.height));
  move_hitbox(app, saturate(area.left + cx), saturate(area.top + cy), saturate(cw),
              saturate(ch));
}

void move_hitbox(Services& app, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  if (Hitbox* box = app.host->hitbox()) (void)box->move(x, y, w, h);
}

HitboxOptions hitbox_options(Services& app) {
  HitboxOptions options;
  options.window_class = "PurrwickHitbox";
  options.title = "Purrwick hitbox";
  options.x = kParked;
  options.y = kParked;
  options.width = 1;
  options.height = 1;
  options.alpha = 1;
  Services* handle = &app;
  // The callback keeps a pointer to the services, so they must outlive the window's input.
  options.on_input = [handle](HitInput input) { hitbox_input(*handle, input); };
  return options;
}

void hitbox_input(Services& app, HitInput input) {
  Hitbox* box = app.host->hitbox();
  switch (input) {
    case HitInput::Move:
      // Without a held button, moves are dropped, so hovering sends nothing.
      if (dragging) emit_hit(app, "hit-move");
      return;
    case HitInput::LeftDown:
      // Capture keeps the moves and the release coming here when the pointer leaves the box during
      // a drag.
      if (box) (void)box->capture_pointer();
      dragging = true;
      emit_hit(app, "hit-down");
      return;
    case HitInput::LeftUp:
      dragging = false;
      if (box) box->release_pointer();
      emit_hit(app, "hit-up");
      return;
    case HitInput::LeftDouble:
      if (box) (void)box->capture_pointer();
      dragging = true;
      // A double click also counts as a press, so hit-down goes out before hit-dbl and the later
      // release has its match.
      emit_hit(app, "hit-down");
      emit_hit(app, "hit-dbl");
      return;
    case HitInput::RightUp:
      defer_to_main(app, [](Services& a) { open_settings_window(a); });
      return;
    case HitInput::RightDown:
      return;
  }
}

void emit_hit(Services& app, const char* event) {
  auto cursor = app.desktop->cursor_position();
  if (!cursor) return;
  (void)app.host->emit(event, fmt::format(R"({{"x":{},"y":{}}})", cursor->x, cursor->y));
}

bool hitbox_dragging() { return dragging; }

}  // namespace purrwick
