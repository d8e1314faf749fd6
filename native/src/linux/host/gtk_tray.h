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

typedef struct _GtkWidget GtkWidget;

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
  static void on_item(GtkWidget* item, void* self);
  static void on_popup(void* icon, unsigned button, unsigned time, void* self);
  static int on_button(void* icon, void* event, void* self);

  TrayOptions options_;
  GtkWidget* menu_ = nullptr;
  void* indicator_ = nullptr;  // AppIndicator*
  void* status_icon_ = nullptr;  // GtkStatusIcon*
  std::vector<std::unique_ptr<std::string>> ids_;
};

}  // namespace purrwick::linux_platform
