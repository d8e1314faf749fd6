// The program's web-view windows: the work area every placement starts from, opening the
// settings and note windows, placing the note above the cat, and deferring window work to the
// main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/services.h"
#include "core/shared.h"
#include "platform/geometry.h"

namespace purrwick {

// How each of the three windows is created.
WindowOptions pet_window_options();
WindowOptions settings_window_options();
WindowOptions note_window_options();

// Shows the settings window, creating it if needed. Main thread.
void open_settings_window(Services& app);
// Puts a new settings window in the middle of the work area, every time it is created (the
// window manager would place a second one wherever the first left room).
void place_settings(Services& app, Window& settings);
// Shows the note window above the point (physical pixels from the work area's top-left), and
// tells the overlay whether it is shown ("note-open") or could not be ("note-closed").
void open_note_window(Services& app, std::int32_t x, std::int32_t y);
// Stores the anchor in NOTE_ANCHOR and places the window at the default height.
void remember_note_anchor(Services& app, Window& note, std::int32_t x, std::int32_t y);
// Sizes and moves the note window; height in logical pixels.
void place_note(Services& app, Window& note, std::int32_t x, std::int32_t y, double height);
// The anchor of the last open_note; (0, 0) before the first.
PixelPoint note_anchor();

// Keeps the overlay on the work area as it changes: a bar that comes or goes, the monitor
// resized, a window in front going full screen. follow_work_area moves and sizes the pet
// window when the area differs from `placed` (none before the first call) and remembers it.
// follow_work_area_round does that once and then waits for the desktop's word that the area
// may have moved (at most a minute), or a second on the clock when the desktop (or none) cannot
// tell; follow_work_area_loop repeats it on a desktop of its own (a thread body).
void follow_work_area(Services& app, Desktop& desktop, std::optional<WorkArea>& placed);
void follow_work_area_round(Services& app, Desktop* desktop, std::optional<WorkArea>& placed);
[[noreturn]] void follow_work_area_loop(Services& app, SharedHandle state);

// Starts a short-lived thread (app.threads) that waits 120 ms on the app's clock and
// then posts the work to the main thread; returns at once, false when the thread could not be
// started (nothing happens then, nor when the loop has ended). The work gets the main thread's
// handle (its desktop included), also when a worker's copy asked.
bool defer_to_main(Services& app, std::function<void(Services&)> work);

}  // namespace purrwick
