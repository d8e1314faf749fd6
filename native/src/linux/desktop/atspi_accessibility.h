// Accessibility through AT-SPI2, spoken over a private D-Bus connection to the accessibility
// bus. Each client owns its connection and an X11 desktop connection of its own (for the
// window's pid and title), and stays on the thread that created it. Having no libatspi state
// keeps the client apart from the GTK host's own accessibility bridge on the main thread.
//
// Roles map to the patrol's control types: entry is Edit (a password field is its own role and
// never one); an editable combo box is EditableComboBox; page tab is TabItem; push button is
// Button; a web document is Document. A window's element is the frame of the application whose
// process owns the window: the one where the window is, the active one for the window in front,
// the name (which may carry a browser's suffix) breaking ties.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"

namespace purrwick::linux_platform {

struct AtspiOptions {
  // How long one request may wait for an application before it counts as failed.
  std::chrono::milliseconds call_timeout{500};
};

// A client for the calling thread, or none when the accessibility bus cannot be reached.
std::unique_ptr<Accessibility> open_atspi_client(AtspiOptions options = {});

// The program's `create_automation`: clients on any thread but the one that made the factory
// (the main thread, which never gets one: `act` then closes tabs with Ctrl+W).
std::function<std::unique_ptr<Accessibility>()> atspi_factory(AtspiOptions options = {});

// What the client reads of one of a process's frames, to know the window's among them.
struct FrameLook {
  std::optional<Rect> extents;      // none when unreadable or not asked for
  bool active = false;              // read only for the window in front
  std::optional<std::string> name;  // none when unreadable
};

// The window's frame among its process's frames, found only by what identifies it: no frame
// named for another page (a name neither the window's title nor beginning with it), then the
// frames nearest the window's rectangle (the window manager's frame around it aside), then for
// the window in front the active one, then a name that matches the title: the same text, or one
// that begins with it (Chromium names an incognito window's frame with a suffix its window's
// title lacks, so a frame named just like the title may be a twin's as well). Frames still
// alike in all of it are not told apart: a second window, or an incognito one, opened right
// over the first on the same page has no frame known, never the first one's.
std::optional<std::size_t> choose_frame(const std::vector<FrameLook>& frames,
                                        std::string_view title, const std::optional<Rect>& rect);

}  // namespace purrwick::linux_platform
