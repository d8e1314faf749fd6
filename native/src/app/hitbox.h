// The hit-box window that follows the cat so that it can be grabbed through the click-through
// overlay.
#pragma once

#include <cstdint>

#include "core/services.h"

namespace purrwick {

// x, y relative to the work area's top-left, physical pixels; sizes below 1 park the window.
void place_hitbox(Services& app, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
// Screen coordinates; does nothing before the window exists.
void move_hitbox(Services& app, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// How the hit-box window is created: its class, title, parked place and alpha, and its input
// procedure bound to the application.
HitboxOptions hitbox_options(Services& app);

// The window procedure: presses, drags, double clicks and right-button releases become the hit
// events and the deferred settings window. Main thread.
void hitbox_input(Services& app, HitInput input);

// Sends the event with the pointer's screen position to every window; nothing when the pointer
// cannot be read.
void emit_hit(Services& app, const char* event);

// Whether the left button went down on the hit-box window and has not been released since.
bool hitbox_dragging();

}  // namespace purrwick
