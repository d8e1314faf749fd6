// The hit-box window that follows the cat so that it can be grabbed through the click-through
// overlay.
#pragma once

#include <cstdint>

#include "app/app.h"

namespace purrwick {

// x, y relative to the work area's top-left, physical pixels; sizes below 1 park the window.
void place_hitbox(App& app, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
// Screen coordinates; does nothing before the window exists.
void move_hitbox(App& app, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

}  // namespace purrwick
