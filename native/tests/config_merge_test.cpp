// A page's save merged into the live record: what the page owns, what it never owns, and the
// reminders both the page and the other writers change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_merge.h"

namespace purrwick {
namespace {

using List = std::vector<Reminder>;

Reminder r(std::string text, std::string at = "2026-12-15T09:00", bool done = false,
           bool enabled = true) {
  return Reminder{std::move(text), std::move(at), enabled, done};
}

std::string show(const List& list) {
  std::string out;
  for (const Reminder& x : list) {
    out += x.text + "@" + x.at + (x.enabled ? "" : " off") + (x.done ? " done" : "") + "; ";
  }
  return out;
}

TEST(MergeReminders, EachWriterKeepsWhatItChanged) {
  const Reminder a = r("a");
  const Reminder b = r("b", "2026-12-15T10:00");
  struct Case {
    const char* name;
    List sent, live, seen, want;
  };
  const Case cases[] = {
      {"nothing changed anywhere", {a, b}, {a, b}, {a, b}, {a, b}},
      {"fired while the page was open",
       {a, b},
       {r("a", a.at, true), b},
       {a, b},
       {r("a", a.at, true), b}},
      {"added by the chat while the page was open", {a}, {a, r("chat")}, {a}, {a, r("chat")}},
      {"added by the page", {a, r("mine")}, {a}, {a}, {a, r("mine")}},
      {"added by both", {a, r("mine")}, {a, r("chat")}, {a}, {a, r("mine"), r("chat")}},
      {"deleted by the page", {b}, {a, b}, {a, b}, {b}},
      {"deleted by the page after it fired", {b}, {r("a", a.at, true), b}, {a, b}, {b}},
      {"edited by the page after it fired: re-armed",
       {r("a", "2026-12-16T09:00"), b},
       {r("a", a.at, true), b},
       {a, b},
       {r("a", "2026-12-16T09:00"), b}},
      {"switched off by the page",
       {r("a", a.at, false, false)},
       {a},
       {a},
       {r("a", a.at, false, false)}},
      {"done cleared by the page, the same time kept",
       {a},
       {r("a", a.at, true)},
       {r("a", a.at, true)},
       {a}},
      {"the page's order wins", {b, a}, {a, b}, {a, b}, {b, a}},
      {"two alike, one fired", {a, a}, {r("a", a.at, true), a}, {a, a}, {r("a", a.at, true), a}},
      {"two alike, the page deleted one", {a}, {a, a}, {a, a}, {a}},
      {"two alike, the chat added the second", {a}, {a, a}, {a}, {a, a}},
      {"the page emptied the list while the chat added", {}, {a, r("chat")}, {a}, {r("chat")}},
      {"stored cut, the page holds it uncut",
       {r(std::string(310, 'x'))},
       {r(std::string(300, 'x'), a.at, true)},
       {r(std::string(310, 'x'))},
       {r(std::string(300, 'x'), a.at, true)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(merge_reminders(c.sent, c.live, c.seen)), show(c.want)) << c.name;
  }
}

TEST(MergePageSave, FieldsByOwner) {
  Config live = default_config();
  live.enabled = false;  // the tray switched patrol off
  live.notes = {{"kept", "2026-12-01T08:00"}};
  live.usage = Usage{true, "2026-12-14", 9};
  live.weather_place = Place{"Paris", 48.85, 2.35};
  live.reminders = {r("chat")};

  Config loaded = default_config();  // what the page got before all that
  Config sent = loaded;
  sent.mode = "nag";
  sent.usage.enabled = false;
  sent.notes = {};
  sent.weather_place.reset();
  sent.usage = Usage{false, "", 0};
  Config merged = merge_page_save(sent, live, &loaded);
  EXPECT_EQ(merged.mode, "nag");
  EXPECT_FALSE(merged.enabled);
  EXPECT_EQ(merged.notes, live.notes);
  EXPECT_EQ(merged.usage, (Usage{false, "2026-12-14", 9}));
  EXPECT_EQ(merged.weather_place, live.weather_place);
  EXPECT_EQ(show(merged.reminders), show({r("chat")}));

  // The page's own switch, clicked after the tray's: the page's.
  sent.enabled = !loaded.enabled;
  live.enabled = true;
  EXPECT_FALSE(merge_page_save(sent, live, &loaded).enabled);

  // A save without a base is merged on what the page was last answered.
  const Config viewed = base_from_view(live, page_view(loaded));
  EXPECT_FALSE(merge_page_save(sent, live, &viewed).enabled);
  EXPECT_EQ(merge_page_save(sent, live, &viewed).mode, "nag");

  // A page that never loaded the record: its shared fields as sent, the others still kept.
  Config blind = merge_page_save(sent, live, nullptr);
  EXPECT_FALSE(blind.enabled);
  EXPECT_TRUE(blind.reminders.empty());
  EXPECT_EQ(blind.weather_place, live.weather_place);
  EXPECT_EQ(blind.notes, live.notes);
}

}  // namespace
}  // namespace purrwick
