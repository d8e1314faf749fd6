#include "config/config_merge.h"

#include <map>
#include <string>
#include <tuple>

#include "config/sanitise.h"
#include "text/unicode.h"

namespace purrwick {

namespace {

// A reminder as the other writers know it: everything but `done`, cut as the sanitiser cuts.
using ReminderKey = std::tuple<std::string, std::string, bool>;

ReminderKey key_of(const Reminder& r) {
  std::string text = r.text;
  std::string at = r.at;
  truncate_chars(text, kMaxReminderTextChars);
  truncate_chars(at, kMaxReminderAtChars);
  return {std::move(text), std::move(at), r.enabled};
}

}  // namespace

PageView page_view(const Config& config) { return PageView{config.enabled, config.reminders}; }

std::vector<Reminder> merge_reminders(const std::vector<Reminder>& sent,
                                      const std::vector<Reminder>& live,
                                      const std::vector<Reminder>& seen) {
  std::vector<bool> seen_used(seen.size(), false);
  std::vector<bool> live_used(live.size(), false);
  std::vector<ReminderKey> live_keys;
  live_keys.reserve(live.size());
  for (const Reminder& r : live) live_keys.push_back(key_of(r));
  // How many entries of each key the page had seen and are not yet accounted for.
  std::map<ReminderKey, std::size_t> seen_left;
  for (const Reminder& r : seen) ++seen_left[key_of(r)];

  std::vector<Reminder> merged;
  merged.reserve(sent.size() + live.size());
  for (const Reminder& mine : sent) {
    std::size_t s = 0;
    while (s < seen.size() && (seen_used[s] || !(seen[s] == mine))) ++s;
    if (s == seen.size()) {
      merged.push_back(mine);  // added or edited by the page
      continue;
    }
    seen_used[s] = true;
    const ReminderKey key = key_of(mine);
    --seen_left[key];
    std::size_t l = 0;
    while (l < live.size() && (live_used[l] || live_keys[l] != key)) ++l;
    if (l == live.size()) {
      merged.push_back(mine);
      continue;
    }
    live_used[l] = true;
    merged.push_back(live[l]);  // with the done flag another writer may have set
  }
  for (std::size_t l = 0; l < live.size(); ++l) {
    if (live_used[l]) continue;
    auto it = seen_left.find(live_keys[l]);
    if (it != seen_left.end() && it->second > 0) {
      --it->second;  // the page saw it and let it go: deleted or edited there
      continue;
    }
    merged.push_back(live[l]);
  }
  return merged;
}

Config merge_page_save(Config sent, const Config& live, const PageView* seen) {
  // Never the page's: the note commands, the update check and the chat write these.
  sent.notes = live.notes;
  sent.usage.last_ping = live.usage.last_ping;
  sent.usage.days = live.usage.days;
  sent.weather_place = live.weather_place;
  if (!seen) return sent;
  // Shared with the tray and the chat and the reminder nudge: the page's only where it changed.
  if (sent.enabled == seen->enabled) sent.enabled = live.enabled;
  sent.reminders = merge_reminders(sent.reminders, live.reminders, seen->reminders);
  return sent;
}

}  // namespace purrwick
