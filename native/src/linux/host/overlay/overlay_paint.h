// How the overlay reaches the screen: a small view near the cat, and only what changed.
//
// WebKit composites its whole view for every frame it renders, however little of the page
// changed; with software GL on a view the size of the screen that is most of what an idle cat
// costs, and the program, the X server and the compositing manager would then copy and blend
// every pixel of the screen as well. So the overlay's web view is only as large as the part of
// the page that can show something now (the page says which: around the cat, or all of it while
// a card covers the screen), and the page is moved inside it to match. Each frame is drawn off
// screen, placed where its part of the page lies, compared tile by tile with what the window
// shows, and only the tiles that differ are redrawn on the window.
//
// The page moves its content and the host places the frames; the two meet through a tag: the
// page paints the number of the part it shows into the view's top-left pixel, and a frame is
// placed by the part its tag names. A frame whose tag is not known yet, or whose size is not its
// part's, is not shown, so no frame is ever drawn in the wrong place.
//
// The frames come one of two ways, chosen by the view's hardware acceleration policy. Composited
// with GL (WebKit's default), WebKit hands over whole frames of the view, drawn off screen here.
// Drawn without GL compositing (the policy NEVER, for software GL), WebKit paints only what
// changed and asks for just that to be redrawn; those pixels are taken from its own copy of the
// view into this one's (backing_store_tap.h), and the frame is this copy.
//
// In parts: the frames as pixels (tags, placing, changed tiles: host/view_frames.h, with no
// toolkit), taking WebKit's updates (overlay_updates.h), the painter's surfaces and drawing
// them in strips (overlay_surfaces.h), and the GTK glue in this file's source.
#pragma once

#include <cstdint>

typedef struct _GtkWidget GtkWidget;

namespace purrwick::linux_platform {

// Whether WebKit hands over whole frames of a view, as its DMA-BUF renderer (the one it takes
// unless told otherwise) does: the painter draws only those. Any thread.
bool whole_frame_renderer();

// Main thread, once, before the window is realized. `window` is a transparent toplevel holding
// `view` (the only widget in it) at its origin; what is kept is freed with the window.
void draw_changes_only(GtkWidget* window, GtkWidget* view);

// Main thread: the next frame is drawn whole (the window's pixels were lost or the way they
// are shown changed, as when a compositing manager comes or goes).
void draw_whole_next_frame(GtkWidget* window);

// Main thread: the window now has this size (logical pixels); the view follows it until the
// page names a part of its own.
void overlay_resized(GtkWidget* window, int width, int height);

// Main thread: the page's part `tag` (1 to kViewTagLimit, host/view_tag.h) is the rectangle at
// x, y of width by height logical pixels of the window; the view takes its size. False when it
// does not fit.
bool show_overlay_part(GtkWidget* window, std::uint32_t tag, int x, int y, int width, int height);

}  // namespace purrwick::linux_platform
