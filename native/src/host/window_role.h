// What a window is for, decided once when it is made, from its page's label and its options.
// A host gives each role its own way of being on screen; everything a window does only because
// of its role asks the role, never a combination of option flags, so that a new window of
// another page never takes on the overlay's ways by looking like it.
//
// - overlay: the cat's page, a transparent window over the whole screen that is never
//   activated and lets clicks through (on X11: override-redirect, drawn by its own painter,
//   kept above every managed window, clipped to the cat without a compositing manager);
// - popup: the note, a transparent window the user types into, standing above the overlay;
// - plain: every other window (settings), a normal window of the window manager's.
#pragma once

#include <string_view>

#include "host/host.h"

namespace purrwick {

enum class WindowRole { overlay, popup, plain };

// The labels of the pages that have a role of their own.
inline constexpr std::string_view kOverlayLabel = "pet";
inline constexpr std::string_view kPopupLabel = "note";

// The overlay's label on a transparent window that is never activated; the popup's on a
// transparent one that is; else plain (whatever its label or flags).
WindowRole window_role(const WindowOptions& options);

}  // namespace purrwick
