/*
 * Grants a special role when transparency, exact label and the activation flag agree, and falls
 * back to plain otherwise.
 */
#include "host/window_role.h"

namespace purrwick {

WindowRole window_role(const WindowOptions& options) {
  if (!options.transparent) return WindowRole::plain;
  if (options.label == kOverlayLabel && options.no_activate) return WindowRole::overlay;
  if (options.label == kPopupLabel && !options.no_activate) return WindowRole::popup;
  return WindowRole::plain;
}

}  // namespace purrwick
