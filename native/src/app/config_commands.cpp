#include <algorithm>
#include <string>

#include "core/actions.h"
#include "app/command_bodies.h"
#include "app/tray.h"
#include "config/config_merge.h"
#include "config/sanitise.h"

namespace purrwick {

namespace {

constexpr std::size_t kKeptNotices = 12;

}  // namespace

CommandResult get_config_command(CommandContext& c) {
  Config copy;
  {
    auto s = c.state.lock();
    copy = s->config;
    // What this page now holds: its next save changes only what it changes from here.
    s->page_views.insert_or_assign(std::string(c.window), page_view(copy));
  }
  return config_to_json(copy);
}

CommandResult save_config_command(CommandContext& c, Config sent, std::optional<Config> base) {
  Config cfg;
  {
    auto s = c.state.lock();
    const Config& stored = s->config;
    // The page's copy may be older than fields the other writers changed since it loaded:
    // take from it only what it changed, and only of what it owns (config/config_merge.h).
    if (!base) {
      const auto view = s->page_views.find(c.window);
      if (view != s->page_views.end()) base = base_from_view(stored, view->second);
    }
    cfg = merge_page_save(sent, stored, base ? &*base : nullptr);
    // Past the limit, the page's rows not stored yet give way to those stored (the chat's,
    // confirmed to the user), which the sanitiser's cut of the list's end would take.
    std::vector<std::string> notices;
    if (make_room_for_stored(cfg.reminders, stored.reminders, kMaxReminders) > 0)
      notices.emplace_back("more than 500 reminders, the newest from this window not kept");
    // The watcher arms the water nudge afresh when its settings changed (as sent).
    if (cfg.water.every_minutes != stored.water.every_minutes || !cfg.water.enabled) {
      s->water_due.reset();
    }
    // One notice per cause: an autosave that repairs the same value again moves its notice to
    // the newest place instead of adding a copy (a page saves on every edit).
    for (std::string& notice : sanitise_config(cfg)) notices.push_back(std::move(notice));
    for (std::string& notice : notices) {
      std::erase(s->repair_notes, notice);
      s->repair_notes.push_back(std::move(notice));
    }
    if (s->repair_notes.size() > kKeptNotices) {
      s->repair_notes.erase(s->repair_notes.begin(),
                            s->repair_notes.end() - static_cast<std::ptrdiff_t>(kKeptNotices));
    }
    if (auto written = store_config(*s, cfg); !written) {
      return fail(written.error());
    }
    s->config = cfg;
    s->page_views.insert_or_assign(std::string(c.window), page_view(sent));
    push_trail(*s, "settings", "saved");
  }
  show_patrol_state(c.state);
  (void)emit_config_changed(c.app, cfg);
  return reply_null();
}

}  // namespace purrwick
