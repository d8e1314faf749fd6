// The sanitiser: each rule's bound and notice, the quoting of bad clock times, and the order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "config/sanitise.h"

namespace purrwick {
namespace {

using Notices = std::vector<std::string>;

// Runs sanitise_config over a table of damaged records and compares the complete list of notices
// it returns. For each entry, change spoils one fresh default record, the sanitiser repairs it in
// place, and check, where given, looks at the repaired fields. The repaired record is then passed
// through again and must produce no notices, so a replacement value has to satisfy the rule that
// introduced it. A separate test holds values at or near the limits that must come through
// untouched.
struct Case {
  const char* name;
  std::function<void(Config&)> change;
  Notices notices;
  std::function<void(const Config&)> check;
};

// Repeats whole strings, so n counts characters even when s takes several bytes: 24 cat faces are
// 96 bytes.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Sanitise, RecordWithinLimitsIsUnchanged) {
  Config c = default_config();
  // Blanks around a clock time are tolerated and also left in place, as the comparison with before
  // shows.
  c.bedtime.from = " 23:30 ";
  // Sixteen characters is the longest mode accepted, even when it is no known word; the table
  // shows 17 being replaced by close.
  c.mode = repeat("m", 16);
  c.cat.greeting_name = repeat("😺", 24);
  Config before = c;
  EXPECT_TRUE(sanitise_config(c).empty());
  EXPECT_EQ(c, before);
}

TEST(Sanitise, Rules) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // Finite numbers move to the nearest bound, so a scale of 0.2 becomes 0.3, but NaN and
  // infinities have no useful nearest bound and become 1. A latitude of 91 drops the whole place,
  // so its overlong name gives no second notice. The quoting case passes a length of 12 because
  // its text contains a zero byte, where a plain C string would end.
  const Case cases[] = {
      {"countdown", [](Config& c) { c.countdown_seconds = 301; },
       {"countdown 301 is out of range, using 300"},
       [](const Config& c) { EXPECT_EQ(c.countdown_seconds, 300u); }},
      {"countdown bounds", [](Config& c) { c.countdown_seconds = 0; }, {}, nullptr},
      {"snooze", [](Config& c) { c.snooze_minutes = 0; }, {"snooze 0 is out of range, using 1"}, nullptr},
      {"poll", [](Config& c) { c.poll_ms = 100; }, {"poll interval 100 is out of range, using 250"}, nullptr},
      {"url poll", [](Config& c) { c.url_poll_ms = 60001; },
       {"URL poll interval 60001 is out of range, using 60000"}, nullptr},
      {"bedtime end", [](Config& c) { c.bedtime.to = "24:00"; },
       {"bedtime end \"24:00\" is not a clock time, using 05:00"},
       [](const Config& c) { EXPECT_EQ(c.bedtime.to, "05:00"); }},
      {"bedtime start one digit", [](Config& c) { c.bedtime.from = "7:30"; },
       {"bedtime start \"7:30\" is not a clock time, using 23:00"},
       [](const Config& c) { EXPECT_EQ(c.bedtime.from, "23:00"); }},
      {"bedtime quoting", [](Config& c) { c.bedtime.from = std::string("a\"\\\t\n\r\0é\xC2\xA0\x01", 12); },
       {"bedtime start \"a\\\"\\\\\\t\\n\\r\\0é\\u{a0}\\u{1}\" is not a clock time, using 23:00"}, nullptr},
      {"session", [](Config& c) { c.session.minutes = 601; },
       {"session length 601 is out of range, using 600"}, nullptr},
      {"water", [](Config& c) { c.water.every_minutes = 0; }, {"water interval 0 is out of range, using 1"}, nullptr},
      {"scale low", [](Config& c) { c.cat.scale = 0.2; }, {"cat size 0.2 is not usable, using 0.3"},
       [](const Config& c) { EXPECT_EQ(c.cat.scale, 0.3); }},
      {"scale high", [](Config& c) { c.cat.scale = 10; }, {"cat size 10 is not usable, using 4"}, nullptr},
      {"scale nan", [nan](Config& c) { c.cat.scale = nan; }, {"cat size NaN is not usable, using 1"}, nullptr},
      {"speed inf", [inf](Config& c) { c.cat.speed = -inf; }, {"cat speed -inf is not usable, using 1"}, nullptr},
      {"speed at bound", [](Config& c) { c.cat.speed = 4; }, {}, nullptr},
      {"speed low", [](Config& c) { c.cat.speed = 0.1; }, {"cat speed 0.1 is not usable, using 0.25"}, nullptr},
      {"greeting", [](Config& c) { c.cat.greeting_name = repeat("😺", 25); }, {"greeting name shortened"},
       [](const Config& c) { EXPECT_EQ(c.cat.greeting_name, repeat("😺", 24)); }},
      {"coat", [](Config& c) { c.cat.coat = repeat("é", 33); }, {"coat name shortened"},
       [](const Config& c) { EXPECT_EQ(c.cat.coat, repeat("é", 32)); }},
      {"mode", [](Config& c) { c.mode = repeat("m", 17); }, {"mode was not recognised, using close"},
       [](const Config& c) { EXPECT_EQ(c.mode, "close"); }},
      {"mode nag", [](Config& c) { c.mode = "nag"; }, {}, nullptr},
      {"sites", [](Config& c) { c.sites.assign(205, Focus{"a", 2000, true}); },
       [] {
         // The lambda is called on the spot to build 201 notices. The list is cut from 205 to 200
         // before the budgets are checked, so the five dropped sites give no notice of their own.
         Notices n{"more than 200 sites, keeping the first 200"};
         for (int i = 0; i < 200; ++i) n.push_back("a site budget 2000 is out of range, using 1440");
         return n;
       }(),
       [](const Config& c) { EXPECT_EQ(c.sites.size(), 200u); }},
      {"site", [](Config& c) { c.sites = {Focus{repeat("u", 600), 5000, true}}; },
       {"a site address was shortened", "a site budget 5000 is out of range, using 1440"},
       [](const Config& c) { EXPECT_EQ(c.sites[0].url.size(), 512u); }},
      {"place forgotten", [](Config& c) { c.weather_place = Place{repeat("n", 70), 91, 0}; },
       {"weather place had no usable coordinates, forgotten"},
       [](const Config& c) { EXPECT_FALSE(c.weather_place); }},
      {"place nan", [nan](Config& c) { c.weather_place = Place{"x", 0, nan}; },
       {"weather place had no usable coordinates, forgotten"}, nullptr},
      {"place name", [](Config& c) { c.weather_place = Place{repeat("n", 61), -90, 180}; },
       {"weather place name shortened"},
       [](const Config& c) { EXPECT_EQ(c.weather_place->name, repeat("n", 60)); }},
      {"notes", [](Config& c) {
         // The texts run from "0" to "1002"; dropping the three oldest from the front leaves "3"
         // first.
         for (int i = 0; i < 1003; ++i) c.notes.push_back(Note{std::to_string(i), "t"});
       },
       {"more than 1000 notes, keeping the newest 1000"},
       [](const Config& c) {
         // The size is asserted first because front() on an empty vector is undefined.
         ASSERT_EQ(c.notes.size(), 1000u);
         EXPECT_EQ(c.notes.front().text, "3");
       }},
      {"reminders", [](Config& c) { c.reminders.assign(501, Reminder{"r", "word"}); },
       {"more than 500 reminders, keeping the first 500"},
       [](const Config& c) { EXPECT_EQ(c.reminders.back().at, "word"); }},
      {"note fields", [](Config& c) { c.notes = {Note{repeat("x", 4001), repeat("1", 33)}}; },
       {"a note was shortened", "a note's time was not usable"},
       [](const Config& c) { EXPECT_EQ(c.notes[0].at.size(), 32u); }},
      {"reminder fields", [](Config& c) { c.reminders = {Reminder{repeat("x", 301), repeat("1", 33)}}; },
       {"a reminder was shortened", "a reminder time was not usable"}, nullptr},
      {"order", [](Config& c) {
         // The coat is spoiled before the countdown, yet the countdown notice comes first: the
         // order follows the sanitiser's rules, not the changes.
         c.cat.coat = repeat("c", 40);
         c.countdown_seconds = 999;
       },
       {"countdown 999 is out of range, using 300", "coat name shortened"}, nullptr},
  };
  for (const Case& k : cases) {
    Config c = default_config();
    k.change(c);
    // Whole lists are compared, so an extra, missing or misplaced notice fails. This call also
    // repairs c, which the steps below rely on.
    EXPECT_EQ(sanitise_config(c), k.notices) << k.name;
    // A nullptr entry makes an empty std::function, and calling that would throw.
    if (k.check) k.check(c);
    Config again = c;
    EXPECT_TRUE(sanitise_config(again).empty()) << k.name << ": a repaired record needs no repair";
  }
}

}  // namespace
}  // namespace purrwick
