#include "core/actions.h"
#include "app/command_bodies.h"
#include "config/config_file.h"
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
  }
  return config_to_json(copy);
}

CommandResult save_config_command(CommandContext& c, Config cfg) {
  {
    auto s = c.state.lock();
    const Config& stored = s->config;
    // What only the note commands, the chat and the update check may change.
    cfg.usage.last_ping = stored.usage.last_ping;
    cfg.usage.days = stored.usage.days;
    cfg.notes = stored.notes;
    // The watcher arms the water nudge afresh when its settings changed (as sent).
    if (cfg.water.every_minutes != stored.water.every_minutes || !cfg.water.enabled) {
      s->water_due.reset();
    }
    for (std::string& notice : sanitise_config(cfg)) s->repair_notes.push_back(std::move(notice));
    if (s->repair_notes.size() > kKeptNotices) {
      s->repair_notes.erase(s->repair_notes.begin(),
                            s->repair_notes.end() - static_cast<std::ptrdiff_t>(kKeptNotices));
    }
    if (auto written = write_config_file(s->config_dir, cfg); !written) {
      return fail(written.error());
    }
    s->config = cfg;
    push_trail(*s, "settings", "saved");
  }
  (void)emit_config_changed(c.app, cfg);
  return reply_null();
}

}  // namespace purrwick
