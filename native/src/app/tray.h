// The tray icon and its menu: how the user gets back to the settings, shows or hides the cat,
// switches patrol, snoozes and quits.
#pragma once

#include <string>

#include "core/services.h"
#include "core/shared.h"
#include "host/manifest.h"

namespace purrwick {

// Builds the icon and the menu (setup): the check item from `enabled`, the snooze item from
// `snoozeMinutes`, whose handle and text go into Shared. A failure ends start-up.
Status build_tray(Services& app, SharedState& state, const AppManifest& manifest);

// Sets the patrol item's check mark from `enabled`, whoever changed it (the tray, a page's
// save); also when the menu opens. Takes the lock itself.
void show_patrol_state(SharedState& state);

// A menu item was chosen (main thread).
void on_tray_menu(Services& app, const std::string& id);
// A mouse event on the icon (main thread): a double click opens the settings window.
void on_tray_icon(Services& app, TrayIconEvent event);

}  // namespace purrwick
