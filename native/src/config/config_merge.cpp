/*
 * Merges a settings record sent by the page into the live one and, given a base, keeps what other
 * writers changed meanwhile. A table with one row per field says who may write it and how to
 * compare, copy or merge it; merge_page_save walks that table. page_view records what the page was
 * shown, base_from_view turns that into the base, and merge_reminders settles the reminder list
 * entry by entry. make_room_for_stored trims a merged list that is over a limit.
 */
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

// Cuts copies, so a text one side holds whole and the other already cut gives the same key, while
// the reminder itself stays as it was.
ReminderKey key_of(const Reminder& r) {
  std::string text = r.text;
  std::string at = r.at;
  truncate_chars(text, kMaxReminderTextChars);
  truncate_chars(at, kMaxReminderAtChars);
  return {std::move(text), std::move(at), r.enabled};
}

}  // namespace

PageView page_view(const Config& config) { return PageView{config.enabled, config.reminders}; }

// Only enabled and reminders come from the view; the rest equals live, so for a field such as mode
// a difference between sent and live counts as the page's change.
Config base_from_view(const Config& live, const PageView& view) {
  Config base = live;
  base.enabled = view.enabled;
  base.reminders = view.reminders;
  return base;
}

// Example: seen [A, B], sent [A, C] and live [A done, B, D] give [A done, C, D]: C is new, B was
// removed by the page, D was added elsewhere.
std::vector<Reminder> merge_reminders(const std::vector<Reminder>& sent,
                                      const std::vector<Reminder>& live,
                                      const std::vector<Reminder>& seen) {
  // Each entry can be matched once, so two identical reminders stay two.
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
    // mine equals seen[s], so its key was counted above and this cannot go below zero.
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
  // When the page only flips done, its entry matches nothing in seen and was added as new; the old
  // live copy has the same key, still counted, so it is dropped here and not doubled.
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

// Cuts only entries that are not in live, starting from the end, and returns how many. With limit
// 2, live [A, B] and merged [A, C, B], C goes. Stored entries alone can still exceed the limit.
std::size_t make_room_for_stored(std::vector<Reminder>& merged, const std::vector<Reminder>& live,
                                 std::size_t limit) {
  if (merged.size() <= limit) return 0;
  std::map<ReminderKey, std::size_t> stored;
  for (const Reminder& r : live) ++stored[key_of(r)];
  std::vector<bool> is_stored(merged.size(), false);
  for (std::size_t i = 0; i < merged.size(); ++i) {
    auto it = stored.find(key_of(merged[i]));
    if (it != stored.end() && it->second > 0) {
      --it->second;
      is_stored[i] = true;
    }
  }
  std::size_t over = merged.size() - limit;
  std::size_t cut = 0;
  // Going backwards keeps is_stored in step, since an erase shifts only entries already passed.
  for (std::size_t i = merged.size(); i-- > 0 && cut < over;) {
    if (is_stored[i]) continue;
    merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(i));
    ++cut;
  }
  return cut;
}

namespace {

// One row per field; `member` is the path into Config, `name` the compact form's.
#define PURRWICK_FIELD(name, member, writers, merge)                                     \
  ConfigField {                                                                          \
    name, writers, [](const Config& a, const Config& b) { return a.member == b.member; }, \
        merge, [](Config& out, const Config& from) { out.member = from.member; }          \
  }

// out must still hold the live reminders here, which it does because merge_page_save starts from a
// copy of live.
void merge_reminder_list(Config& out, const Config& sent, const Config& base) {
  out.reminders = merge_reminders(sent.reminders, out.reminders, base.reminders);
}

}  // namespace

// Built once, then shared. Nested records have one row per leaf, so a page save can take
// usage.enabled and leave usage.days to its own writer.
const std::vector<ConfigField>& config_fields() {
  constexpr unsigned page = kWriterPage;
  static const std::vector<ConfigField> fields = {
      PURRWICK_FIELD("enabled", enabled, page | kWriterTray, nullptr),
      PURRWICK_FIELD("mode", mode, page, nullptr),
      PURRWICK_FIELD("countdownSeconds", countdown_seconds, page, nullptr),
      PURRWICK_FIELD("snoozeMinutes", snooze_minutes, page, nullptr),
      PURRWICK_FIELD("pollMs", poll_ms, page, nullptr),
      PURRWICK_FIELD("urlPollMs", url_poll_ms, page, nullptr),
      PURRWICK_FIELD("sites", sites, page, nullptr),
      PURRWICK_FIELD("cat.scale", cat.scale, page, nullptr),
      PURRWICK_FIELD("cat.speed", cat.speed, page, nullptr),
      PURRWICK_FIELD("cat.wander", cat.wander, page, nullptr),
      PURRWICK_FIELD("cat.sleepy", cat.sleepy, page, nullptr),
      PURRWICK_FIELD("cat.typeAlong", cat.type_along, page, nullptr),
      PURRWICK_FIELD("cat.follow", cat.follow, page, nullptr),
      PURRWICK_FIELD("cat.greetingName", cat.greeting_name, page, nullptr),
      PURRWICK_FIELD("cat.coat", cat.coat, page, nullptr),
      PURRWICK_FIELD("reminders", reminders, page | kWriterChat | kWriterReminderNudge,
                     merge_reminder_list),
      PURRWICK_FIELD("water.enabled", water.enabled, page, nullptr),
      PURRWICK_FIELD("water.everyMinutes", water.every_minutes, page, nullptr),
      PURRWICK_FIELD("bedtime.enabled", bedtime.enabled, page, nullptr),
      PURRWICK_FIELD("bedtime.from", bedtime.from, page, nullptr),
      PURRWICK_FIELD("bedtime.to", bedtime.to, page, nullptr),
      PURRWICK_FIELD("notes", notes, kWriterNoteCommands | kWriterChat, nullptr),
      PURRWICK_FIELD("usage.enabled", usage.enabled, page, nullptr),
      PURRWICK_FIELD("usage.lastPing", usage.last_ping, kWriterUpdateCheck, nullptr),
      PURRWICK_FIELD("usage.days", usage.days, kWriterUpdateCheck, nullptr),
      PURRWICK_FIELD("session.minutes", session.minutes, page, nullptr),
      PURRWICK_FIELD("session.chime", session.chime, page, nullptr),
      PURRWICK_FIELD("weatherPlace", weather_place, kWriterChat, nullptr),
  };
  return fields;
}

#undef PURRWICK_FIELD

// Example: base and sent have enabled true and the tray has since set live to false; sent equals
// base, so false stays.
Config merge_page_save(const Config& sent, const Config& live, const Config* base) {
  Config out = live;
  for (const ConfigField& field : config_fields()) {
    if (!(field.writers & kWriterPage)) continue;  // never the page's
    // Without a base nothing tells a change from an old value, so each page field, reminders
    // included, is taken as sent.
    if (!base) {
      field.take(out, sent);
    } else if (field.merge) {
      field.merge(out, sent, *base);
    } else if (!field.same(sent, *base)) {
      field.take(out, sent);  // the page changed it: its value, whoever wrote it meanwhile
    }
  }
  return out;
}

}  // namespace purrwick
