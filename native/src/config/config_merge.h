// Who writes which field of config.json, and how a page's save merges into the live record.
//
// Every writer changes the live record under the Shared lock and then writes the whole of it.
// Only the settings page sends a whole record of its own, and that record is the page's copy:
// loaded some time ago, edited since. A save must not put back what another writer changed
// meanwhile, so it takes from the page only what the page owns:
//
//   field                                  written by
//   -------------------------------------  -------------------------------------------------
//   enabled                                the settings page; the tray's patrol switch
//   reminders: the list, text, at,         the settings page (adds, edits, deletes);
//     enabled                              the chat's remind order (appends)
//   reminders: done                        the reminder nudge (sets it when one fires);
//                                          the settings page (clears it when re-armed)
//   notes                                  add_note, delete_note, the chat's note
//   usage.lastPing, usage.days             the update check's day count
//   weatherPlace                           the chat's weather answer (a place found by name)
//   every other field (usage.enabled too)  the settings page alone
//
// A field only the page writes comes from the page; a field the page never writes comes from
// the live record. A field both write comes from the page only where the page changed it,
// that is where the page's value differs from what the page last held of it (its `PageView`:
// what get_config last answered it, or what its last stored save sent); elsewhere the live
// value stays, with whatever another writer put there.
//
// Usage, under the Shared lock:
//   views[window] = page_view(live);                         // get_config
//   Config merged = merge_page_save(sent, live, find(views, window));
//   ... sanitise, write merged; on success: views[window] = page_view(sent);
#pragma once

#include <vector>

#include "config/config.h"

namespace purrwick {

// What a page last held of the fields it shares with other writers.
struct PageView {
  bool enabled = true;
  std::vector<Reminder> reminders;
  bool operator==(const PageView&) const = default;
};

PageView page_view(const Config& config);

// The record a page's save stores: `sent` merged into `live` by the table above. Without a
// view (a page that never loaded the record) the page's values of the shared fields are taken
// as they are.
Config merge_page_save(Config sent, const Config& live, const PageView* seen);

// The reminders part of the merge:
// - an entry the page holds unchanged (equal to one of `seen`, done flag included) takes the
//   live entry of the same text, time and switch, so a reminder that fired meanwhile stays done;
// - an entry the page added or edited is the page's;
// - an entry the page had seen and no longer holds was deleted by the page and stays deleted;
// - a live entry the page has not seen (the chat added it meanwhile) is kept, after the page's.
// Texts and times are compared as the sanitiser cuts them, so a stored entry that was cut still
// matches the uncut one the page holds.
std::vector<Reminder> merge_reminders(const std::vector<Reminder>& sent,
                                      const std::vector<Reminder>& live,
                                      const std::vector<Reminder>& seen);

}  // namespace purrwick
