// Who writes which field of config.json, and how a page's save merges into the live record.
//
// Every writer changes the live record under the Shared lock and then writes the whole of it.
// Only the settings page sends a whole record of its own, and that record is the page's copy:
// loaded some time ago, edited since. A save must not put back what another writer changed
// meanwhile, so it is a three-way merge: with the save the page sends the record its edit was
// based on (its own copy as it stood before the edit), and of the fields the page may write,
// the page's change is what differs between that base and what it sent; everything else comes
// from the live record, with whatever another writer put there.
//
// The table of writers, one row per field (`config_fields()`, in config_merge.cpp, is the
// table the merge runs on; a test holds every writer to it):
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
// A save without a base (a page that does not send one) is merged on what the program last
// answered that page (its `PageView`: get_config's answer or its last stored save).
//
// Usage, under the Shared lock:
//   Config merged = merge_page_save(sent, live, &base);
//   ... sanitise, write merged
#pragma once

#include <string_view>
#include <vector>

#include "config/config.h"

namespace purrwick {

// The writers of config.json, as bits of a field's owners.
enum Writer : unsigned {
  kWriterPage = 1u << 0,          // the settings page's save_config
  kWriterTray = 1u << 1,          // the tray's patrol switch
  kWriterChat = 1u << 2,          // the chat's note, remind order and weather place
  kWriterReminderNudge = 1u << 3, // a reminder firing
  kWriterNoteCommands = 1u << 4,  // add_note, delete_note
  kWriterUpdateCheck = 1u << 5,   // the day count of the update check
};

// One field of the record: its name as in the compact JSON form ("usage.days" for a member),
// who writes it, whether two records differ in it, and how a save takes the page's value.
struct ConfigField {
  std::string_view name;
  unsigned writers;
  bool (*same)(const Config& a, const Config& b);
  // Puts the page's change into `out` (which starts as the live record). Null: the page's
  // value replaces the live one wherever the page changed it.
  void (*merge)(Config& out, const Config& sent, const Config& base);
  void (*take)(Config& out, const Config& from);
};

const std::vector<ConfigField>& config_fields();

// What a page last held of the fields it shares with other writers.
struct PageView {
  bool enabled = true;
  std::vector<Reminder> reminders;
  bool operator==(const PageView&) const = default;
};

PageView page_view(const Config& config);

// The base a save without one is merged on: the live record, with what the page last held of
// the shared fields.
Config base_from_view(const Config& live, const PageView& view);

// The record a page's save stores: `sent` merged into `live` by the table above, the page's
// change being what differs from `base`. Without a base (a page that never loaded the record)
// every field the page may write is taken as sent.
Config merge_page_save(const Config& sent, const Config& live, const Config* base);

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

// A merged list longer than `limit` (a page's new rows beside reminders the chat stored
// meanwhile) gives up entries that are not stored yet (in no `live` entry of the same text, time
// and switch), the last first, so that the sanitiser's cut never takes one that is: what was
// confirmed stays. Returns how many went.
std::size_t make_room_for_stored(std::vector<Reminder>& merged, const std::vector<Reminder>& live,
                                 std::size_t limit);

}  // namespace purrwick
