#include "online/update_thread.h"

#include "online/update_check.h"

namespace purrwick {

std::optional<std::string> count_day_in_shared(Services& app, SharedState& state) {
  const std::string today = local_date_text(app.clock->local_now());
  auto s = state.lock();
  if (!s->config.usage.enabled) return std::nullopt;
  DayCount count = count_day_of_use(s->config.usage, today, app.version);
  // Written at once and under the lock, like every other writer; a failed write is carried by
  // the next good one, and leaves a notice.
  if (count.first) store_config_or_notice(*s);
  return count.query;
}

void update_check_loop(Services& app, SharedHandle state) {
  if (!app.https || !app.clock || !state) return;
  UpdateCheck check{*app.clock, *app.https, default_update_settings(), app.version};
  check.count_day = [&] { return count_day_in_shared(app, *state); };
  check.store = [&](const LatestVersion& latest) { state->lock()->latest = latest; };
  check.announce = [&](const std::string& json) {
    if (app.host) (void)app.host->emit_to("pet", "latest-version", json);
  };
  check.run();
}

}  // namespace purrwick
