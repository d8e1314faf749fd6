// The tray icon. Where a StatusNotifier host runs (the session's tray of most desktops) the icon
// is a StatusNotifier item (status_notifier.h); elsewhere it is an XEmbed icon (GtkStatusIcon),
// which also reports double clicks. A desktop with no tray at all keeps the icon unseen and the
// program running.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "linux/system/gobject_ptr.h"
#include "platform/geometry.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GObject GObject;
typedef struct _GtkStatusIcon GtkStatusIcon;

namespace purrwick::linux_platform {

class StatusNotifierItem;

// Where the tray menu's top-left corner goes: beside the icon (below the icon of a tray that runs
// across the screen, above it when there is no room below; right of the icon of an upright
// tray, left of it when there is no room), and always wholly inside the work area, however wide
// the menu has grown (its snooze item's text changes while the program runs).
PixelPoint tray_menu_position(const Rect& icon, bool upright_tray, std::int32_t menu_width,
                              std::int32_t menu_height, const Rect& work_area);

class GtkTray {
 public:
  using Items = std::unordered_map<std::string, std::shared_ptr<TrayMenuItem>>;
  // Main thread. The items whose text can change, by id.
  static Result<std::pair<std::unique_ptr<GtkTray>, Items>> create(TrayOptions options);
  ~GtkTray();

  bool uses_indicator() const { return item_ != nullptr; }

 private:
  GtkTray() = default;
  // The menu's and the icon's signal handlers, typed, in the source alone.
  struct Signals;

  TrayOptions options_;
  GObjectPtr<GtkWidget> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
  PixelPoint menu_at_{};  // where a host asked for the menu
  GObjectPtr<GtkStatusIcon> status_icon_;
  std::vector<std::unique_ptr<std::string>> ids_;
};

}  // namespace purrwick::linux_platform
