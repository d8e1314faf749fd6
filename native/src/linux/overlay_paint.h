// How the overlay reaches the screen: only what changed since the last frame.
//
// WebKit has the whole view redrawn for every frame it renders, however little of the page
// changed; on a transparent window the size of the screen that means the program, the X server
// and the compositing manager copy and blend every pixel of the screen many times a second for
// a cat that moves a few thousand of them. Here each frame is first drawn off screen, compared
// tile by tile with the frame before, and only the tiles that differ are redrawn on the window.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace purrwick::linux_platform {

// Main thread, once, before the window is realized. `window` is a transparent toplevel whose
// only child is `view`, placed at its origin; what is kept is freed with the window.
void draw_changes_only(GtkWidget* window, GtkWidget* view);

// Main thread: the next frame is drawn whole (the window's pixels were lost or the way they
// are shown changed, as when a compositing manager comes or goes).
void draw_whole_next_frame(GtkWidget* window);

}  // namespace purrwick::linux_platform
