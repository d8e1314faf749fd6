// The writers of config.json meeting: the settings page saves a copy it loaded earlier while
// the chat, the reminder nudge, the update check, the note commands and the tray change the
// live record. Whatever the order, no writer's change is lost.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services_harness.h"
#include "fakes/fake_https.h"
#include "app/startup.h"
#include "app/tray.h"
#include "config/config_merge.h"
#include "assistant/router.h"
#include "config/config_file.h"
#include "online/update_thread.h"
#include "online/weather_lookup.h"
#include "patrol/nudges.h"

namespace purrwick::testing {
namespace {

// The doubled braces are fmt's escape for a literal brace, and the config goes in as raw JSON, not
// as a quoted string. This one-argument form sends no base, so a save made with it does not say
// what the page started from; the overload below does.
std::string save_args(const Config& c) { return fmt::format(R"({{"cfg":{}}})", config_to_json(c)); }
std::string save_args(const Config& c, const Config& base) {
  return fmt::format(R"({{"cfg":{},"base":{}}})", config_to_json(c), config_to_json(base));
}

// A text that does not parse is recorded as a failure and answered with an empty Config. EXPECT is
// used because the ASSERT macros return without a value, which a function returning a Config
// cannot do.
Config parse_config(const std::string& json) {
  auto c = config_from_json_text(json);
  EXPECT_TRUE(c.ok()) << c.error();
  return c.ok() ? *c : Config{};
}

// A reminder due long ago: the nudge fires it at its next step.
Reminder due(std::string text) {
  // The two flags are enabled and done. The harness clock starts on 2026-12-15, so this time lies
  // two weeks back.
  return Reminder{std::move(text), "2026-12-01T08:00", true, false};
}

// Each method goes in through the app's own entry point, never by setting fields of the live
// record, so a test sees the merge, the write to disk and the events just as the program makes
// them.
struct Writers : AppHarness {
  std::shared_ptr<FakeHttps> https = std::make_shared<FakeHttps>();
  ChatServices chat_services;
  // Both counters only grow, so each call brings something new: place0, then place1, and a fresh
  // date for each day of use. A repeated value would leave the record as it was and the test would
  // show nothing.
  int places = 0;
  int days = 0;

  // The config is handed to the harness first and the window opened last, once the fake network,
  // the version and the connection are in place. The open pet window is the one that
  // "pet:note-saved" is addressed to in the last test.
  explicit Writers(Config config = default_config()) : AppHarness(std::move(config)) {
    app.https = https;
    app.version = "3.0.0";
    machine->connected = true;
    open("pet");
  }

  // The settings page: what get_config gave it, edited since, and the copy its edits since
  // the last stored save are based on.
  Config page;
  // The base moves on in two places only, a load and a stored save. Tests that edit `page` leave
  // it alone, so that the difference between the two is exactly what the user changed.
  Config base;
  void page_loads() {
    page = parse_config(call("get_config").text);
    base = page;
  }
  // The page's copy is not refreshed from the answer, so it goes stale as soon as another writer
  // acts, and a second save sends the same old values again.
  Answer page_saves() { return call("save_config", save_args(page)); }
  // After a refused save the base stays where it was, so the next attempt still carries the whole
  // difference.
  Answer page_saves_on_base() {
    Answer a = call("save_config", save_args(page, base));
    if (a.ok) base = page;
    return a;
  }

  // The other writers, each through its own path.
  void chat(std::string_view line) { (void)route_ask(app, *state, line, chat_services); }
  // The canned answer is stored under the exact request before the question is asked, so the
  // lookup finds a place with the same name as the one in the question. The name is returned for
  // callers that want to look for it.
  std::string chat_finds_a_place() {
    const std::string name = fmt::format("place{}", places++);
    https->answers[fmt::format("/v1/search?name={}&count=1&language=en&format=json", name)] =
        fmt::format(R"({{"results":[{{"name":"{}","latitude":10,"longitude":20}}]}})", name);
    (void)weather_lookup(app, *state, fmt::format("weather in {}?", name));
    return name;
  }
  void nudge_step() { reminder_step(app, *state); }
  void new_day_of_use() {
    ++days;
    // Each month is given 28 days, so the date is valid in February too: day 1 gives 2027-01-02,
    // day 27 gives 2027-01-28 and day 28 gives 2027-02-01. Dates repeat only after 336 calls, far
    // more than the 120 steps of the random test.
    clock.set_local({2027, 1 + days / 28 % 12, 1 + days % 28, 9, 0, 0});
    (void)count_day_in_shared(app, *state);
  }
  // This is a toggle, not a set: called twice, it puts patrol back as it was.
  void tray_switch() { on_tray_menu(app, "enabled"); }

  // A copy is returned and the lock is released with the statement, so a test can compare it later
  // while other writers take the lock again.
  Config live() { return state->lock()->config; }
  // Memory and disk are both held against the same expectation. The file is parsed and written out
  // again before the comparison, so its layout plays no part, only its values.
  void expect_stored(const Config& want, const std::string& why) {
    EXPECT_EQ(config_to_json(live()), config_to_json(want)) << why;
    EXPECT_EQ(config_to_json(parse_config(config_file())), config_to_json(want)) << why;
  }
};

// The page loads first, another writer acts, and then the page saves its old copy without a base.
// The save has to bring in the page's own edit and leave the other writer's change standing.
TEST(ConfigWriters, APageSaveAfterEachOtherWriterKeepsItsChange) {
  struct Case {
    const char* name;
    std::function<void(Writers&)> write;
    std::function<void(const Config&)> check;
  };
  const Case cases[] = {
      {"the chat found a place", [](Writers& w) { w.chat_finds_a_place(); },
       [](const Config& c) {
         ASSERT_TRUE(c.weather_place);
         EXPECT_EQ(c.weather_place->name, "place0");
       }},
      {"the chat set a reminder", [](Writers& w) { w.chat("/remind stretch at 23:59"); },
       [](const Config& c) {
         // The record starts with the reminder "drink", so the chat's reminder is the second one.
         // The page's copy knows only "drink", and a save that took its list whole would drop
         // "stretch".
         ASSERT_EQ(c.reminders.size(), 2u);
         EXPECT_EQ(c.reminders[1].text, "stretch");
       }},
      {"the chat took a note", [](Writers& w) { w.chat("buy milk"); },
       [](const Config& c) {
         ASSERT_EQ(c.notes.size(), 1u);
         EXPECT_EQ(c.notes[0].text, "buy milk");
       }},
      {"the note popup took a note",
       [](Writers& w) { w.call("add_note", R"({"text":"call Pell"})"); },
       [](const Config& c) {
         ASSERT_EQ(c.notes.size(), 1u);
         EXPECT_EQ(c.notes[0].text, "call Pell");
       }},
      {"a reminder fired", [](Writers& w) { w.nudge_step(); },
       [](const Config& c) {
         ASSERT_EQ(c.reminders.size(), 1u);
         // The page still holds this reminder as not done. Were its copy stored as it is, the
         // reminder would be armed again and fire a second time.
         EXPECT_TRUE(c.reminders[0].done);
       }},
      {"the update check counted a day", [](Writers& w) { w.new_day_of_use(); },
       [](const Config& c) { EXPECT_EQ(c.usage.days, 1u); }},
      {"the tray switched patrol off", [](Writers& w) { w.tray_switch(); },
       [](const Config& c) { EXPECT_FALSE(c.enabled); }},
  };
  // Each case gets its own app and folder state, so one writer's change cannot hide the loss of
  // another's.
  for (const Case& c : cases) {
    Config start = default_config();
    start.reminders = {due("drink")};
    Writers w(start);
    w.page_loads();
    c.write(w);
    w.page.mode = "nag";  // the page's own edit
    ASSERT_TRUE(w.page_saves().ok) << c.name;
    const Config stored = w.live();
    EXPECT_EQ(stored.mode, "nag") << c.name;
    c.check(stored);
    EXPECT_EQ(config_to_json(parse_config(w.config_file())), config_to_json(stored)) << c.name;
    // A second save of the same stale copy loses nothing either.
    w.page.snooze_minutes = 9;
    ASSERT_TRUE(w.page_saves().ok) << c.name;
    // The expectation is the first stored record with a single field changed. Whatever else the
    // second save alters, in memory or in the file, shows up as a difference.
    Config again = stored;
    again.snooze_minutes = 9;
    w.expect_stored(again, c.name);
  }
}

// The page's edits, kept until its next save, then applied to what the model expects.
struct PageEdits {
  // An empty value means that the page has not touched the field since its last save or load, so
  // the model leaves the live value alone.
  std::optional<std::string> mode;
  std::optional<std::uint64_t> snooze;
  std::vector<Reminder> added;
  std::vector<std::string> deleted;
  // Keyed by the reminder's text: when one is moved twice before a save, the later time replaces
  // the earlier.
  std::map<std::string, std::string> retimed;
};

// Looking reminders up by text makes the comparison independent of their order in the list. It
// needs unique texts; for a duplicate, emplace keeps the first and the test fails.
std::map<std::string, Reminder> by_text(const std::vector<Reminder>& list) {
  std::map<std::string, Reminder> out;
  for (const Reminder& r : list) {
    EXPECT_TRUE(out.emplace(r.text, r).second) << "two reminders " << r.text;
  }
  return out;
}

// Readable in a failure's message.
std::string show(const std::map<std::string, Reminder>& list) {
  // The map is sorted by text, so equal sets of reminders give equal strings. One due and not done
  // reads "page3@2026-12-01T08:00; ".
  std::string out;
  for (const auto& [text, r] : list) {
    out += fmt::format("{}@{}{}{}; ", text, r.at, r.enabled ? "" : " off", r.done ? " done" : "");
  }
  return out;
}

// A model, `expected`, is kept beside the live record. Steps by the other writers are checked for
// touching only their own fields and then adopted; page saves are predicted from the recorded
// edits. The seeds are fixed and named in the trace, so a failing run can be repeated.
TEST(ConfigWriters, RandomInterleavingsLoseNothing) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // A plain remainder gives the same picks with each standard library, which
    // uniform_int_distribution does not promise. n must not be zero, so callers choosing from a
    // list check first that it has entries.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    Writers w;
    w.page_loads();
    Config expected = w.live();
    // The switch as the page last loaded or saved it. The tray can change the live value
    // meanwhile, so the page's own click is recognised against this one and not against the live
    // record.
    bool page_enabled_seen = w.page.enabled;
    PageEdits edits;
    int made = 0;
    for (int step = 0; step < 120; ++step) {
      // Numbers 0 to 5 are the other writers and 6 to 11 the page, so both sides get an even share
      // of the steps.
      const std::size_t what = pick(12);
      // The others: each writes the live record with its own change; the model follows it.
      const Config before = w.live();
      // Checked before each step, this also shows that editing the page's copy does not reach the
      // live record before a save.
      ASSERT_EQ(config_to_json(before), config_to_json(expected)) << "step " << step;
      switch (what) {
        case 0:
          w.chat_finds_a_place();
          break;
        case 1:
          w.chat(fmt::format("/remind chat{} at 23:59", made++));
          break;
        case 2:
          w.chat(fmt::format("note {}", made++));
          break;
        case 3:
          w.nudge_step();
          break;
        case 4:
          w.new_day_of_use();
          break;
        case 5:
          w.tray_switch();
          break;
        default:
          break;
      }
      if (what <= 5) {
        expected = w.live();
        // Each of them changed only what it owns.
        Config owned = expected;
        // The five fields the other writers may touch are put back to their values from before the
        // step. If the result still differs from `before`, the step changed something outside
        // them. Which writer owns which field is left to the test of the table further down.
        owned.weather_place = before.weather_place;
        owned.reminders = before.reminders;
        owned.notes = before.notes;
        owned.usage = before.usage;
        owned.enabled = before.enabled;
        ASSERT_EQ(config_to_json(owned), config_to_json(before)) << "step " << step;
        continue;
      }
      // The page: edits its copy, saves it, or loads afresh.
      switch (what) {
        case 6: {
          // The mode goes back and forth between two values, so it differs from the page's last
          // one each time. The snooze is drawn from 1 to 240 minutes.
          w.page.mode = w.page.mode == "close" ? "nag" : "close";
          edits.mode = w.page.mode;
          w.page.snooze_minutes = 1 + pick(240);
          edits.snooze = w.page.snooze_minutes;
          break;
        }
        case 7: {
          Reminder r = due(fmt::format("page{}", made++));
          // About half of the new reminders are far in the future and stay armed; the others are
          // already due, so a later nudge can fire them once they are saved.
          if (pick(2)) r.at = "2099-01-01T08:00";
          w.page.reminders.push_back(r);
          edits.added.push_back(r);
          break;
        }
        case 8: {
          if (w.page.reminders.empty()) break;
          const std::size_t i = pick(w.page.reminders.size());
          // The chosen reminder may be one that was added since the last save. It is then in both
          // lists, which is why the model applies additions before deletions.
          edits.deleted.push_back(w.page.reminders[i].text);
          w.page.reminders.erase(w.page.reminders.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
        case 9: {
          if (w.page.reminders.empty()) break;
          Reminder& r = w.page.reminders[pick(w.page.reminders.size())];
          // The day is 1 to 28, and the minute follows the running counter, so moving the same
          // reminder again soon after gives a different time.
          r.at = fmt::format("2026-12-{:02}T08:{:02}", 1 + pick(28), made++ % 60);
          r.done = false;  // re-armed
          edits.retimed[r.text] = r.at;
          break;
        }
        case 10: {
          // Nothing is noted in `edits` here. The save compares the switch with the value last
          // seen, so two clicks between saves cancel out and the tray's setting stands.
          w.page.enabled = !w.page.enabled;
          break;
        }
        case 11: {
          // One time in three the page reloads instead of saving. Its unsaved edits are dropped,
          // so the recorded ones must go as well, and the model stays as it is.
          if (pick(3) == 0) {
            w.page_loads();
            page_enabled_seen = w.page.enabled;
            edits = {};
            break;
          }
          ASSERT_TRUE(w.page_saves().ok);
          if (edits.mode) expected.mode = *edits.mode;
          if (edits.snooze) expected.snooze_minutes = *edits.snooze;
          // Only a switch that differs from the one last seen counts as the page's change. If the
          // tray turned patrol off and the page still shows the old "on", the live "off" is
          // expected to stay.
          if (w.page.enabled != page_enabled_seen) expected.enabled = w.page.enabled;
          page_enabled_seen = w.page.enabled;
          // Edits are replayed on the live list in the order add, delete, retime. A reminder added
          // and deleted before the save ends up absent, and one added and then moved ends up with
          // its new time.
          auto want = by_text(expected.reminders);
          for (const Reminder& r : edits.added) want[r.text] = r;
          for (const std::string& t : edits.deleted) want.erase(t);
          for (const auto& [t, at] : edits.retimed) {
            // A reminder moved and then deleted is no longer there. Without this check, want[t]
            // would create an empty reminder in its place.
            if (!want.contains(t)) continue;
            want[t].at = at;
            want[t].done = false;
          }
          // The edits are now stored and must not be applied twice. The page itself is not
          // reloaded, so the next round starts from a copy that may lack what the others wrote.
          edits = {};
          const Config stored = w.live();
          ASSERT_EQ(show(by_text(stored.reminders)), show(want)) << "step " << step;
          Config rest = stored;
          // The reminders were compared above without regard to order. They are made equal here so
          // that the next check covers all the other fields.
          rest.reminders = expected.reminders;
          ASSERT_EQ(config_to_json(rest), config_to_json(expected)) << "step " << step;
          ASSERT_EQ(config_to_json(parse_config(w.config_file())), config_to_json(stored))
              << "step " << step;
          // The stored record becomes the model, including the order in which the save left the
          // reminders.
          expected = stored;
          break;
        }
      }
    }
  }
}

// The page says what its edit was based on; what it did not change there stays as the other
// writers left it, whatever the program last answered the page.
TEST(ConfigWriters, ASaveChangesOnlyWhatThePageChangedFromItsBase) {
  struct Case {
    const char* name;
    std::function<void(Writers&)> meanwhile;  // between the page's edit and its save
    std::function<void(const Config&)> check;
  };
  const Case cases[] = {
      {"the tray paused, the page adopted it from its poll, the user ticked the switch",
       [](Writers& w) {
         w.tray_switch();
         // Page and base both take on the tray's "off", and the tick then makes them differ, which
         // marks it as the user's change. Had the base stayed at "on", the tick would look like no
         // edit and the tray's "off" would win.
         w.page.enabled = w.base.enabled = false;  // the status poll
         w.page.enabled = true;                    // the user's tick
       },
       [](const Config& c) { EXPECT_TRUE(c.enabled); }},
      {"the chat set a reminder, the page's re-read answered before its save arrived",
       [](Writers& w) {
         // The answer of the get_config call below is thrown away, so page and base still lack
         // "stretch". A save judged by what the program last sent, not by this base, would take
         // the missing reminder for a deletion.
         w.chat("/remind stretch at 23:59");
         (void)w.call("get_config");  // the reply is still on its way to the page
       },
       [](const Config& c) {
         ASSERT_EQ(c.reminders.size(), 2u);
         EXPECT_EQ(c.reminders[1].text, "stretch");
       }},
      {"a reminder fired, the page's re-read answered before its save arrived",
       [](Writers& w) {
         w.nudge_step();
         (void)w.call("get_config");
       },
       [](const Config& c) {
         ASSERT_EQ(c.reminders.size(), 1u);
         EXPECT_TRUE(c.reminders[0].done);
       }},
      {"the tray paused and the page re-read before its save arrived",
       [](Writers& w) {
         // Page and base both still say "on", so the save holds no edit of the switch, although
         // the program has already answered with "off".
         w.tray_switch();
         (void)w.call("get_config");
       },
       [](const Config& c) { EXPECT_FALSE(c.enabled); }},
  };
  for (const Case& c : cases) {
    Config start = default_config();
    start.reminders = {due("drink")};
    Writers w(start);
    w.page_loads();
    w.page.mode = "nag";  // the page's own edit
    c.meanwhile(w);
    ASSERT_TRUE(w.page_saves_on_base().ok) << c.name;
    const Config stored = w.live();
    // This shows that the save did take effect; a save that stored nothing would otherwise pass
    // the checks on the other writer's change.
    EXPECT_EQ(stored.mode, "nag") << c.name;
    c.check(stored);
    EXPECT_EQ(config_to_json(parse_config(w.config_file())), config_to_json(stored)) << c.name;
  }
}

// The fields of the compact form, members of a member by a dot ("cat.scale").
std::vector<std::string> compact_form_fields() {
  // The names come from the JSON of a default config, so a field added there is picked up without
  // a change here. One level of nesting is opened; a list counts as one field. items() only refers
  // to its value, so the parsed form has to be a variable that outlives the loop.
  std::vector<std::string> names;
  const nlohmann::json form = nlohmann::json::parse(config_to_json(default_config()));
  for (const auto& [key, value] : form.items()) {
    if (value.is_object()) {
      for (const auto& [member, ignored] : value.items()) names.push_back(key + "." + member);
    } else {
      names.push_back(key);
    }
  }
  return names;
}

// The table is held against the program from two sides: each field of the JSON needs a row, with
// no name twice, and each change a writer really makes must be to a field whose row names that
// writer.
TEST(ConfigWriters, EveryFieldAWriterChangesIsItsOwnInTheTable) {
  std::set<std::string> table;
  for (const ConfigField& f : config_fields()) {
    EXPECT_TRUE(table.insert(std::string(f.name)).second) << "twice: " << f.name;
  }
  for (const std::string& name : compact_form_fields()) {
    EXPECT_TRUE(table.contains(name)) << name << " is in no row of the table of writers";
  }
  struct Case {
    const char* name;
    unsigned writer;
    std::function<void(Writers&)> write;
  };
  const Case cases[] = {
      {"the tray", kWriterTray, [](Writers& w) { w.tray_switch(); }},
      {"the chat's note", kWriterChat, [](Writers& w) { w.chat("buy milk"); }},
      {"the chat's reminder", kWriterChat, [](Writers& w) { w.chat("/remind x at 23:59"); }},
      {"the chat's place", kWriterChat, [](Writers& w) { w.chat_finds_a_place(); }},
      {"a reminder firing", kWriterReminderNudge, [](Writers& w) { w.nudge_step(); }},
      {"add_note", kWriterNoteCommands,
       [](Writers& w) { (void)w.call("add_note", R"({"text":"call Pell"})"); }},
      {"delete_note", kWriterNoteCommands,
       [](Writers& w) {
         (void)w.call("delete_note", R"({"at":"2026-12-01T08:00","text":"kept"})");
       }},
      {"the update check", kWriterUpdateCheck, [](Writers& w) { w.new_day_of_use(); }},
      {"the page, every control changed", kWriterPage,
       [](Writers& w) {
         // The page edits its whole copy, including usage.days and the weather place. Should any
         // of these reach the live record, the field's row must name the page as a writer.
         w.page_loads();
         Config& p = w.page;
         p.enabled = false;
         p.mode = "nag";
         p.countdown_seconds = 9;
         p.snooze_minutes = 7;
         p.sites.push_back(Focus{"example.org", 3, true});
         p.cat = CatSettings{1.5, 1.2, false, false, true, true, "Ada", "black"};
         p.reminders.clear();
         p.water = WaterSettings{true, 30};
         p.bedtime = BedtimeSettings{false, "22:00", "06:00"};
         p.usage.enabled = false;
         p.session = SessionSettings{50, false};
         p.notes.clear();
         p.usage.days = 99;
         p.weather_place = Place{"Nowhere", 1, 2};
         ASSERT_TRUE(w.page_saves_on_base().ok);
       }},
  };
  for (const Case& c : cases) {
    Config start = default_config();
    // The kept note gives delete_note something to remove, and the due reminder gives the nudge
    // something to fire.
    start.notes = {{"kept", "2026-12-01T08:00"}};
    start.reminders = {due("drink")};
    Writers w(start);
    const Config before = w.live();
    c.write(w);
    const Config after = w.live();
    // Without this, a writer that did nothing would pass the loop below with no field looked at.
    EXPECT_NE(config_to_json(after), config_to_json(before)) << c.name << " changed nothing";
    for (const ConfigField& f : config_fields()) {
      if (f.same(before, after)) continue;
      // The writers of a row are a set of bits, one for each writer, so a field may belong to more
      // than one of them.
      EXPECT_TRUE(f.writers & c.writer) << c.name << " changed " << f.name
                                        << ", which the table does not give it";
    }
  }
}

// ---- a config folder that cannot be written

// A config folder that cannot be written, for one writer's change, then lifted. `Lifted` says
// how the kept change reaches the file afterwards, with no other writer writing.
enum class Lifted { kRetryTimer, kQuit };

// The path whose writes fail, and the exact error text such a write gives, to be looked for in
// what the user is told.
struct Blocked {
  std::string unwritable;
  std::string error;
};

// A plain file takes the place of a parent folder, so nothing can be created below it. One write
// is tried directly to learn its error text, and only then is the app pointed at the same path.
Blocked block_folder(Writers& w, const Config& start) {
  std::filesystem::create_directories(w.dir);
  std::ofstream(w.dir + "/blocker") << "a file where a folder should be";
  Blocked b{w.dir + "/blocker/config", ""};
  b.error = write_config_file(b.unwritable, start).error();
  EXPECT_FALSE(b.error.empty());
  w.state->lock()->config_dir = b.unwritable;
  return b;
}

// Each case runs twice, since a kept change can reach the disk by the retry timer or at exit.
// `changed` is asked of the live record after the failure and of the file once the fault is
// lifted, and both must agree with `kept`.
TEST(ConfigWriters, AChangeKeptAfterAFailedWriteReachesTheFileOnceItCan) {
  struct Case {
    const char* name;
    // Acts and answers what the user was told.
    std::function<std::string(Writers&)> act;
    std::function<bool(const Config&)> changed;
    bool told_by_notice;  // nobody waits on this writer: the settings page shows a notice
    bool kept = true;     // false: answered as not done, so not done
  };
  const Case cases[] = {
      {"a note", [](Writers& w) { return w.call("add_note", R"({"text":"call Pell"})").text; },
       [](const Config& c) { return c.notes.size() == 2 && c.notes[1].text == "call Pell"; },
       false, false},
      {"a note deleted",
       [](Writers& w) {
         return w.call("delete_note", R"({"at":"2026-12-01T08:00","text":"kept"})").text;
       },
       [](const Config& c) { return c.notes.empty(); }, false, false},
      {"the chat's note",
       [](Writers& w) {
         Reply r = route_ask(w.app, *w.state, "buy milk", w.chat_services);
         // The chat reports the write as not done, yet `kept` stays true here: the note remains in
         // memory and is written later, unlike one from add_note.
         EXPECT_FALSE(r.did);
         return r.title + " " + r.lines.at(0);
       },
       [](const Config& c) { return c.notes.size() == 2 && c.notes[1].text == "buy milk"; }, false},
      {"the chat's reminder",
       [](Writers& w) {
         Reply r = route_ask(w.app, *w.state, "/remind stretch at 23:59", w.chat_services);
         EXPECT_FALSE(r.did);
         // The first line still confirms the reminder, and the error comes in the second, so that
         // is the one returned for the search.
         EXPECT_EQ(r.lines.at(0), "I will remind you at 23:59: stretch");
         return r.title + " " + r.lines.at(1);
       },
       [](const Config& c) { return c.reminders.size() == 2 && c.reminders[1].text == "stretch"; },
       false},
      {"the tray's patrol switch",
       [](Writers& w) {
         w.tray_switch();
         // There is no reply to search, so an empty text is returned and the notice is checked
         // instead.
         return std::string();
       },
       [](const Config& c) { return !c.enabled; }, true},
      {"the remembered weather place",
       [](Writers& w) {
         w.chat_finds_a_place();
         return std::string();
       },
       [](const Config& c) { return c.weather_place.has_value(); }, true},
      {"a reminder fired",
       [](Writers& w) {
         w.nudge_step();
         return std::string();
       },
       [](const Config& c) { return c.reminders.size() == 1 && c.reminders[0].done; }, true},
      {"a day of use",
       [](Writers& w) {
         w.new_day_of_use();
         return std::string();
       },
       [](const Config& c) { return c.usage.days == 1; }, true},
  };
  for (const Lifted lifted : {Lifted::kRetryTimer, Lifted::kQuit}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(lifted == Lifted::kQuit ? "lifted, then quit" : "lifted, then the timer");
      Config start = default_config();
      start.notes = {{"kept", "2026-12-01T08:00"}};
      start.reminders = {due("drink")};
      Writers w(start);
      const Blocked blocked = block_folder(w, start);

      const std::string told = c.act(w);
      EXPECT_EQ(c.changed(w.live()), c.kept) << c.name << ": in memory";
      const std::vector<std::string> notices = w.state->lock()->repair_notes;
      if (c.told_by_notice) {
        ASSERT_EQ(notices.size(), 1u) << c.name;
        EXPECT_EQ(notices[0], "config.json could not be written (" + blocked.error +
                                  "); the change is kept and written as soon as the file can be")
            << c.name;
      } else {
        // A writer that has answered the user itself leaves no notice, so the same failure is not
        // reported twice.
        EXPECT_TRUE(notices.empty()) << c.name;
        EXPECT_NE(told.find(blocked.error), std::string::npos) << c.name << ": " << told;
      }
      EXPECT_FALSE(std::filesystem::exists(blocked.unwritable)) << c.name;

      // The folder can be written again; nobody else writes.
      w.state->lock()->config_dir = w.dir;
      if (lifted == Lifted::kRetryTimer) {
        // The wait is tested on both sides of its limit: one millisecond early nothing may be
        // written, and with the last millisecond the file must appear.
        w.clock.advance(kFirstRetry - Millis(1));
        retry_unsaved_config(*w.state->lock());
        EXPECT_FALSE(std::filesystem::exists(w.dir + "/config.json")) << c.name << ": too soon";
        w.clock.advance(Millis(1));
        retry_unsaved_config(*w.state->lock());
      } else {
        // At exit the clock has not moved, so the change has to be written without waiting for its
        // retry time.
        RunEvent exit;
        exit.kind = RunEvent::Kind::Exit;
        exit.exit_code = 0;
        on_run_event(w.app, exit);
      }
      const Config file = parse_config(w.config_file());
      EXPECT_EQ(c.changed(file), c.kept) << c.name << ": in the file";
      // This holds for the undone notes as well: the file must equal the live record, with the
      // first note still in it.
      EXPECT_EQ(config_to_json(file), config_to_json(w.live())) << c.name;
      EXPECT_TRUE(w.state->lock()->repair_notes.empty()) << c.name << ": the notice has gone";
    }
  }
}

// While the fault lasts the record is tried again, each wait twice the last, up to three
// seconds however long the fault lasted: once it lifts, what was kept is on disk within
// seconds. The user sees one notice, the newest, however many writers failed.
TEST(ConfigWriters, AFailedWriteIsTriedAgainWithBackOff) {
  Writers w;
  (void)block_folder(w, default_config());
  // Two different writers fail one after the other. Only one notice may remain, and one later
  // write must bring both changes to the disk.
  w.tray_switch();
  w.chat_finds_a_place();
  std::vector<long> waits;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const Instant before = w.clock.now();
    Instant at;
    {
      // The lock is held in a scope of its own, because the calls below take it again.
      auto s = w.state->lock();
      ASSERT_TRUE(s->unsaved);
      at = s->unsaved_retry_at;
    }
    waits.push_back(static_cast<long>(std::chrono::duration_cast<Millis>(at - before).count()));
    w.clock.advance(std::chrono::duration_cast<Millis>(at - before) - Millis(1));
    retry_unsaved_config(*w.state->lock());
    // A failed attempt would have set a new time, so an unchanged one shows that no attempt was
    // made.
    EXPECT_EQ(w.state->lock()->unsaved_retry_at, at) << "not tried before its time";
    w.clock.advance(Millis(1));
    retry_unsaved_config(*w.state->lock());
  }
  // Twice 2000 would be 4000, which the limit cuts to 3000, and there it stays.
  EXPECT_EQ(waits, (std::vector<long>{2000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}));
  EXPECT_EQ(w.state->lock()->repair_notes.size(), 1u);

  w.state->lock()->config_dir = w.dir;
  // No wait is longer than this, so the next attempt is due whatever the back-off had reached.
  w.clock.advance(kLongestRetry);
  retry_unsaved_config(*w.state->lock());
  EXPECT_FALSE(w.state->lock()->unsaved);
  EXPECT_TRUE(w.state->lock()->repair_notes.empty());
  const Config file = parse_config(w.config_file());
  EXPECT_FALSE(file.enabled);
  EXPECT_TRUE(file.weather_place.has_value());
}

// The list holds 500 reminders, and one the chat confirmed stays: a page save that would go past
// the limit beside the chat's gives up its own new rows, the last first, and says so; at the
// limit the chat says the list is full and stores nothing.
TEST(ConfigWriters, AReminderTheChatConfirmedIsNeverCutByTheLimit) {
  Config start = default_config();
  // These are already done, so they fill the list without firing. With 498 of them there is room
  // for exactly two more.
  for (int i = 0; i < 498; ++i)
    start.reminders.push_back(Reminder{fmt::format("r{}", i), "2026-12-01T08:00", true, true});
  Writers w(start);
  w.page_loads();
  w.page.reminders.push_back(Reminder{"page one", "2027-01-02T08:00", true, false});
  w.page.reminders.push_back(Reminder{"page two", "2027-01-02T09:00", true, false});
  const Reply confirmed = route_ask(w.app, *w.state, "/remind stretch at 12:01", w.chat_services);
  ASSERT_TRUE(confirmed.did) << confirmed.title;
  // The page sends 500 rows and the chat has added one, which would make 501. The save still
  // succeeds, with one row fewer.
  ASSERT_TRUE(w.page_saves_on_base().ok);

  Config want = start;
  // Rows r0 to r497 take the places 0 to 497, so index 498 is "page one". "page two", the last one
  // added, is the row given up.
  want.reminders.push_back(w.page.reminders[498]);
  // The chat was given only a time; the date is the harness clock's current day.
  want.reminders.push_back(Reminder{"stretch", "2026-12-15T12:01", true, false});
  w.expect_stored(want, "the chat's reminder kept, the page's last new row not");
  EXPECT_EQ(
      w.state->lock()->repair_notes,
      std::vector<std::string>{"more than 500 reminders, the newest from this window not kept"});

  const Reply full = route_ask(w.app, *w.state, "/remind walk at 12:02", w.chat_services);
  EXPECT_FALSE(full.did);
  EXPECT_EQ(full.title, "I cannot keep more than 500 reminders.");
  EXPECT_EQ(full.bubble, "list full");
  w.expect_stored(want, "nothing stored past the limit");
}

// The same text is sent three times, twice while the folder cannot be written and once after. Only
// the last may leave a note, an event and an entry in the file.
TEST(ConfigWriters, ANoteNotSavedAndSentAgainIsStoredOnce) {
  Writers w;
  std::filesystem::create_directories(w.dir);
  std::ofstream(w.dir + "/blocker") << "x";
  w.state->lock()->config_dir = w.dir + "/blocker/config";
  const std::string add = R"({"text":" call Pell "})";
  Answer first = w.call("add_note", add);
  EXPECT_FALSE(first.ok);
  EXPECT_TRUE(w.live().notes.empty());      // answered as not saved: not kept either
  Answer again = w.call("add_note", add);  // the popup kept the text; still not writable
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(w.live().notes.empty());
  EXPECT_TRUE(w.events().empty());  // nothing changed: neither "notes-changed" nor "note-saved"
  w.state->lock()->config_dir = w.dir;
  Answer stored = w.call("add_note", add);
  ASSERT_TRUE(stored.ok) << stored.text;
  // The answer carries the list as it stands after the save, so the caller needs no second
  // request.
  EXPECT_EQ(stored.text, R"({"notes":)" + notes_to_json(w.live().notes) + R"(,"cut":false})");
  ASSERT_EQ(w.live().notes.size(), 1u);
  EXPECT_EQ(parse_config(w.config_file()).notes, w.live().notes);
  // The general event goes to all windows first, the one for the pet follows. The list holds
  // nothing from the two failed attempts.
  EXPECT_EQ(w.events(), (std::vector<std::string>{"*:notes-changed", "pet:note-saved"}));
  // Once saved, the same text again is a second note.
  ASSERT_TRUE(w.call("add_note", add).ok);
  // A repeated text is not filtered out, so it is only the undoing of failed saves that prevents
  // doubles.
  EXPECT_EQ(w.live().notes.size(), 2u);
}

}  // namespace
}  // namespace purrwick::testing
