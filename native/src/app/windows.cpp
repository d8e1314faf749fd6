#include "app/windows.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "core/actions.h"
#include "host/window_role.h"
#include "util/diagnostics.h"

namespace purrwick {
namespace {

constexpr Rgba kSettingsBackground{10, 13, 19, 255};
constexpr double kNoteWidth = 340;
constexpr double kNoteGap = 10;
constexpr double kNoteDefaultHeight = 200;
// What the window manager adds above a decorated window, kept free when it is centred.
constexpr double kTitleBarAllowance = 32;
constexpr auto kDeferDelay = Millis(120);
// The follower reads the work area when the desktop says it may have changed, and at the
// latest after kFollowLimit; on a desktop that cannot say, every kFollowPeriod.
constexpr auto kFollowLimit = Millis(60'000);
constexpr auto kFollowPeriod = Millis(1000);

std::mutex anchor_mutex;
PixelPoint anchor;  // guarded by anchor_mutex

// A logical length in physical pixels: cut toward zero, saturated at the 32-bit limits, and 0
// for a value that is not a number.
std::int32_t to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::int32_t clamp_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

WindowOptions pet_window_options() {
  WindowOptions s;
  s.label = kOverlayLabel;
  s.page = "/pet.html";
  s.title = "Purrwick";
  s.resizable = false;
  s.visible = false;
  s.transparent = true;
  s.decorations = false;
  s.always_on_top = true;
  s.focused = false;
  s.skip_taskbar = true;
  s.shadow = false;
  s.no_activate = true;
  return s;
}

WindowOptions settings_window_options() {
  WindowOptions s;
  s.label = "settings";
  s.page = "/settings.html";
  s.title = "Purrwick — Settings";
  s.inner_size = LogicalSize{940, 700};
  s.min_inner_size = LogicalSize{720, 520};
  s.resizable = true;
  s.visible = true;
  s.transparent = false;
  s.background = kSettingsBackground;
  s.decorations = true;
  s.always_on_top = false;
  s.focused = true;
  s.skip_taskbar = false;
  s.shadow = true;
  return s;
}

WindowOptions note_window_options() {
  WindowOptions s;
  s.label = kPopupLabel;
  s.page = "/note.html";
  s.title = "Purrwick — Note";
  s.inner_size = LogicalSize{kNoteWidth, kNoteDefaultHeight};
  s.resizable = false;
  s.visible = false;
  s.transparent = true;
  s.decorations = false;
  s.always_on_top = true;
  s.focused = true;
  s.skip_taskbar = true;
  s.shadow = false;
  return s;
}

void open_settings_window(Services& app) {
  if (Window* w = app.host->window("settings")) {
    // Each step is tried whatever the others did.
    (void)w->show();
    (void)w->unminimise();
    (void)w->focus();
    return;
  }
  auto created = app.host->create_window(settings_window_options());
  if (!created) return;
  place_settings(app, **created);
  (void)(*created)->focus();
}

void place_settings(Services& app, Window& settings) {
  const WindowOptions options = settings_window_options();
  const double s = settings.scale_factor().value_or(1.0);
  const WorkArea area = work_area(app.desktop);
  const std::int64_t w = to_i32(options.inner_size->width * s);
  const std::int64_t h = to_i32((options.inner_size->height + kTitleBarAllowance) * s);
  // Centred in the work area; where it does not fit, its top-left corner stays inside.
  const std::int64_t x = std::int64_t{area.left} + std::max<std::int64_t>(0, (area.width - w) / 2);
  const std::int64_t y = std::int64_t{area.top} + std::max<std::int64_t>(0, (area.height - h) / 2);
  (void)settings.set_position(clamp_i32(x), clamp_i32(y));
}

// The overlay's "note open" follows the popup's real showing: it hears "note-open" when the
// popup is shown and "note-closed" when it could not be, so that the cat, which keeps still
// under an open popup, never waits for a popup that is not there.
void open_note_window(Services& app, std::int32_t x, std::int32_t y) {
  if (Window* w = app.host->window("note")) {
    remember_note_anchor(app, *w, x, y);
    if (!w->show()) {
      (void)emit_to_pet(app, "note-closed");
      return;
    }
    (void)w->focus();
    (void)app.host->emit("note-open", "null");
    return;
  }
  auto created = app.host->create_window(note_window_options());
  if (!created) {
    (void)emit_to_pet(app, "note-closed");
    return;
  }
  Window& w = **created;
  remember_note_anchor(app, w, x, y);
  if (!w.show()) {
    (void)emit_to_pet(app, "note-closed");
    return;
  }
  (void)w.focus();
  // A new page starts fresh: only the overlay is told.
  (void)emit_to_pet(app, "note-open");
}

void remember_note_anchor(Services& app, Window& note, std::int32_t x, std::int32_t y) {
  {
    std::lock_guard lock(anchor_mutex);
    anchor = {x, y};
  }
  place_note(app, note, x, y, kNoteDefaultHeight);
}

void place_note(Services& app, Window& note, std::int32_t x, std::int32_t y, double height) {
  const double s = note.scale_factor().value_or(1.0);
  const std::int64_t w = to_i32(kNoteWidth * s);
  const std::int64_t h = to_i32(height * s);
  const std::int64_t g = to_i32(kNoteGap * s);
  const WorkArea area = work_area(app.desktop);
  const std::int64_t left = area.left, top = area.top;

  const std::int64_t max_left = left + std::max<std::int64_t>(0, area.width - w);
  const std::int64_t max_top = top + std::max<std::int64_t>(0, area.height - h);
  // Integer division toward zero, as the half width is taken in the window's own units.
  const std::int64_t edge_x = std::clamp<std::int64_t>(x + left - w / 2, left, max_left);
  const std::int64_t edge_y = std::clamp<std::int64_t>(y + top - h - g, top, max_top);

  (void)note.set_size(clamp_i32(std::max<std::int64_t>(0, w)),
                      clamp_i32(std::max<std::int64_t>(0, h)));
  (void)note.set_position(clamp_i32(edge_x), clamp_i32(edge_y));
}

PixelPoint note_anchor() {
  std::lock_guard lock(anchor_mutex);
  return anchor;
}

void follow_work_area(Services& app, Desktop& desktop, std::optional<WorkArea>& placed) {
  const WorkArea area = work_area(&desktop);
  if (placed == area) return;
  Window* pet = app.host->window("pet");
  if (!pet) return;
  const bool moved = pet->set_position(area.left, area.top).ok();
  const bool sized = pet->set_size(std::max(0, area.width), std::max(0, area.height)).ok();
  // A call that failed is made again on the next reading.
  if (moved && sized) placed = area;
}

void follow_work_area_round(Services& app, Desktop* desktop, std::optional<WorkArea>& placed) {
  try {
    if (desktop) follow_work_area(app, *desktop, placed);
  } catch (...) {
    // tried again at the next reading
    diagnose_caught("following the work area");
  }
  if (!desktop || !desktop->wait_for_work_area_change(kFollowLimit))
    app.clock->sleep_for(kFollowPeriod);
}

void follow_work_area_loop(Services& app, SharedHandle) {
  std::unique_ptr<Desktop> desktop = app.new_desktop ? app.new_desktop() : nullptr;
  std::optional<WorkArea> placed;
  for (;;) follow_work_area_round(app, desktop.get(), placed);
}

bool defer_to_main(Services& app, std::function<void(Services&)> work) {
  // The work runs on the main thread with the main thread's handle, whatever thread asked: a
  // chat worker's copy has no desktop (so no work area to place a window in) and is freed as
  // soon as its task returns, well within the 120 ms. The main handle lives for the process.
  Services* main = &main_handle(app);
  auto body = [main, work = std::move(work)]() mutable {
    try {
      main->clock->sleep_for(kDeferDelay);
      main->host->post_to_main([main, work = std::move(work)]() mutable { work(*main); });
    } catch (...) {
      // A deferred window request that cannot be delivered is dropped.
      diagnose_caught("a deferred window request");
    }
  };
  // No thread could be started: the request is dropped and the program goes on.
  return app.threads->start_short_lived(std::move(body)).ok();
}

}  // namespace purrwick
