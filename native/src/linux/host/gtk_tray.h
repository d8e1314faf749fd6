// The tray icon. Where a StatusNotifier host runs (the session's tray of most desktops) the icon
// is an Ayatana application indicator; elsewhere it is an XEmbed icon (GtkStatusIcon), which
// also reports double clicks. A desktop with no tray at all keeps the icon unseen and the
// program running.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "linux/system/gobject_ptr.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GObject GObject;
typedef struct _GtkStatusIcon GtkStatusIcon;

namespace purrwick::linux_platform {

class GtkTray {
 public:
  using Items = std::unordered_map<std::string, std::shared_ptr<TrayMenuItem>>;
  // Main thread. The items whose text can change, by id.
  static Result<std::pair<std::unique_ptr<GtkTray>, Items>> create(TrayOptions options);
  ~GtkTray();

  bool uses_indicator() const { return indicator_ != nullptr; }

 private:
  GtkTray() = default;
  // The menu's and the icon's signal handlers, typed, in the source alone.
  struct Signals;

  TrayOptions options_;
  GObjectPtr<GtkWidget> menu_;
  GObjectPtr<GObject> indicator_;  // an AppIndicator
  GObjectPtr<GtkStatusIcon> status_icon_;
  std::vector<std::unique_ptr<std::string>> ids_;
};

}  // namespace purrwick::linux_platform
