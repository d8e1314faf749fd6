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

}  // namespace purrwick::linux_platform
