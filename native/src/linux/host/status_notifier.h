// The tray icon as a StatusNotifier item on the session bus, for the trays that host them (the
// panels of most desktops, the bars of the tiling ones). The item carries its image as pixels
// in a few sizes, since not every host can read an image file or find a themed name, and its
// menu twice over: exported as a DBusMenu for the hosts that draw menus themselves, and as the
// GTK menu itself, shown at the pointer, for the hosts that only ask the item to show its menu.
// An activation (a host's click or double click on the icon) is the icon's double click.
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkMenu GtkMenu;

namespace purrwick::linux_platform {

// Whether a StatusNotifier watcher is on the session bus, that is, a host to show an item.
bool status_notifier_host_present();

class StatusNotifierItem {
 public:
  struct Options {
    std::string id;             // "tray"
    std::string title;          // the tooltip's text too
    GdkPixbuf* icon = nullptr;  // square; scaled to the sizes hosts ask for
    GtkMenu* menu = nullptr;    // kept by the caller for the item's life
    std::function<void()> on_activate;
    // Where the GTK menu goes for a host's "show your menu" at a screen point.
    std::function<void(GtkMenu* menu, int x, int y)> show_menu;
  };
  // Main thread. Registers with the watcher now and again whenever a watcher appears anew.
  // Null when the session bus cannot be had.
  static std::unique_ptr<StatusNotifierItem> create(Options options);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  struct State;  // the bus side, in the source alone

 private:
  StatusNotifierItem() = default;
  std::unique_ptr<State> state_;
};

}  // namespace purrwick::linux_platform
