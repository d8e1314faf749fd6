#include "app/tray.h"

#include "core/actions.h"
#include "app/windows.h"

namespace purrwick {

Status build_tray(Services& app, SharedState& state, const AppManifest& manifest) {
  bool enabled = true;
  std::string snooze_text;
  {
    auto s = state.lock();
    enabled = s->config.enabled;
    snooze_text = snooze_item_text(*s);
  }
  const auto& icon = manifest.default_window_icon;
  if (icon.width <= 0 || icon.width != icon.height ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width * icon.height * 4)) {
    return fail("the application has no default window icon");
  }
  TrayOptions options;
  options.id = "tray";
  options.tooltip = "Purrwick";
  options.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
  options.icon_size = icon.width;
  using Kind = TrayMenuEntry::Kind;
  options.menu = {
      {Kind::Item, "settings", "Settings…", false},
      {Kind::Separator, "", "", false},
      {Kind::Check, "enabled", "On patrol", enabled},
      {Kind::Item, "snooze", snooze_text, false},
      {Kind::Item, "show", "Show / hide the cat", false},
      {Kind::Separator, "", "", false},
      {Kind::Item, "quit", "Quit", false},
  };
  Services* handle = &app;
  options.on_menu = [handle](const std::string& id) { on_tray_menu(*handle, id); };
  options.on_icon = [handle](TrayIconEvent event) { on_tray_icon(*handle, event); };
  options.on_menu_open = [handle] {
    if (SharedHandle state = shared_state(*handle)) show_patrol_state(*state);
  };

  auto items = app.host->create_tray(std::move(options));
  if (!items) return fail("cannot create the tray icon: " + items.error());
  auto snooze = items->find("snooze");
  if (snooze == items->end()) return fail("cannot create the tray's snooze item");
  auto s = state.lock();
  s->snooze_item = snooze->second;
  s->snooze_label = snooze_text;
  if (auto patrol = items->find("enabled"); patrol != items->end()) s->patrol_item = patrol->second;
  return {};
}

void show_patrol_state(SharedState& state) {
  std::shared_ptr<TrayMenuItem> item;
  bool enabled = true;
  {
    auto s = state.lock();
    item = s->patrol_item;
    enabled = s->config.enabled;
  }
  if (item) item->set_checked(enabled);
}

void on_tray_menu(Services& app, const std::string& id) {
  if (id == "settings") {
    open_settings_window(app);
  } else if (id == "enabled") {
    SharedHandle state = shared_state(app);
    if (!state) return;
    {
      auto s = state->lock();
      s->config.enabled = !s->config.enabled;
      // A failed write leaves the change in memory, written again later, and a notice.
      store_config_or_notice(*s);
    }
    show_patrol_state(*state);
  } else if (id == "snooze") {
    SharedHandle state = shared_state(app);
    if (!state) return;
    // The item does what it offered. A snooze that has just run out but that the watcher has
    // not ended yet still showed "wake up": choosing it then wakes the watcher (a moment late)
    // rather than starting a fresh snooze.
    std::optional<SnoozeEnd> wake;
    {
      auto s = state->lock();
      if (s->snooze_until) {
        wake = s->now() < *s->snooze_until ? SnoozeEnd::kEndedEarly : SnoozeEnd::kOver;
      }
    }
    if (!wake) {
      start_snooze(app, *state, std::nullopt);
    } else if (!end_snooze(app, *state, *wake)) {
      // Only a kOver can be turned down, when the watcher ended it in between: done already.
    }
  } else if (id == "show") {
    Window* pet = app.host->window("pet");
    auto visible = pet ? pet->is_visible() : Result<bool>(fail("no pet window"));
    set_cat_visible(app, visible.ok() ? !*visible : false);
  } else if (id == "quit") {
    exit_app(app);
  }
}

void on_tray_icon(Services& app, TrayIconEvent event) {
  if (event == TrayIconEvent::DoubleClick) open_settings_window(app);
}

}  // namespace purrwick
