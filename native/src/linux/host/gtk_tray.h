// The tray icon. Where a StatusNotifier host runs (the session's tray of most desktops) the icon
// is a StatusNotifier item (status_notifier.h); elsewhere it is an XEmbed icon (GtkStatusIcon),
// which also reports double clicks. A desktop with no tray at all keeps the icon unseen and the
// program running; a while after the start the program then says on standard error how to reach
// the settings and quit without it, since nothing on the screen would.
#pragma once

#include <chrono>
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
  // A panel that starts with the session may come up a little after the program.
  static constexpr std::chrono::milliseconds kUnseenGrace{10000};
  // Main thread. The items whose text can change, by id. `unseen_after` after this the tray
  // tells on standard error (kNoTrayNotice) when nothing shows the icon.
  static Result<std::pair<std::unique_ptr<GtkTray>, Items>> create(
      TrayOptions options, std::chrono::milliseconds unseen_after = kUnseenGrace);
  ~GtkTray();

  bool uses_indicator() const { return item_ != nullptr; }
  // Whether a tray shows the icon now: a StatusNotifier host is on the bus for the item, or an
  // XEmbed tray has taken the icon in.
  bool shown() const;

 private:
  GtkTray() = default;
  // The menu's and the icon's signal handlers, typed, in the source alone.
  struct Signals;
  void tell_if_unseen(std::chrono::milliseconds after);

  TrayOptions options_;
  GObjectPtr<GtkWidget> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
  PixelPoint menu_at_{};  // where a host asked for the menu
  GObjectPtr<GtkStatusIcon> status_icon_;
  std::vector<std::unique_ptr<std::string>> ids_;
  unsigned unseen_timer_ = 0;
};

// The line written when no tray shows the icon: the other ways to the settings and to quitting.
inline constexpr char kNoTrayNotice[] =
    "purrwick: no tray on this desktop shows the cat's icon. Right-click the cat (or run "
    "\"purrwick --settings\") to open the settings; \"Quit Purrwick\" there, or \"/quit\" in "
    "the chat (double-click the cat), ends the program.\n";

}  // namespace purrwick::linux_platform
