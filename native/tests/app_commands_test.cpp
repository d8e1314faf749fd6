// The command bodies: status, notes, configuration and the other commands.
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/actions.h"
#include "app/command_bodies.h"
#include "app/windows.h"
#include "services_harness.h"
#include "config/config_file.h"

namespace purrwick::testing {
namespace {

using namespace std::chrono_literals;

// The ordered form keeps the keys as they were sent, so a test can take one part of a reply and
// compare its dump() with a literal, key order included. Text that isn't JSON throws, which fails
// the test.
nlohmann::ordered_json parse(const std::string& text) {
  return nlohmann::ordered_json::parse(text);
}

// ---- status

TEST(StatusCommand, RightAfterStart) {
  AppHarness h(default_config(), {"a repair"});
  // The whole reply is compared as text, which pins the key order and the 0.0 form of "remaining".
  // With no pet window open there is nothing to ask about visibility, so catVisible is null, not
  // false.
  EXPECT_EQ(h.call("status").text,
            R"({"enabled":true,"mode":"close","snoozing":false,"snoozeSecondsLeft":0,)"
            R"("foreground":null,"matched":null,"remaining":0.0,"notes":["a repair"],)"
            R"("trail":[],"session":null,"catVisible":null})");
}

// Visibility is changed here by two routes, the window itself and set_cat_visible, and status must
// agree with the window after each. A copy kept by only one of the routes would go stale on the
// second pet.show(). When the window can't tell, the answer is null.
TEST(StatusCommand, SaysWhetherTheCatIsShownWhoeverHidItOrShowedIt) {
  AppHarness h;
  FakeHostWindow& pet = h.open("pet");
  const auto seen = [&] { return parse(h.call("status").text)["catVisible"]; };
  (void)pet.show();
  EXPECT_EQ(seen(), true);
  set_cat_visible(h.app, false);  // as the tray and the chat do
  EXPECT_EQ(seen(), false);
  (void)pet.show();
  EXPECT_EQ(seen(), true);
  pet.fail_visibility = true;
  EXPECT_TRUE(seen().is_null());
}

// Seconds are cut down, not rounded: 61,900 ms left gives 61. With 400 ms left the count is
// already 0 while snoozing is still true, so a zero count alone doesn't mean the snooze is over.
// At the instant itself it is over, and a past instant gives 0 instead of a huge unsigned number.
TEST(StatusCommand, SnoozeSecondsAreWholeAndEndAtTheInstant) {
  struct Case {
    std::chrono::milliseconds left;
    bool snoozing;
    std::uint64_t seconds;
  };
  for (const Case& c :
       {Case{400ms, true, 0}, Case{61'900ms, true, 61}, Case{0ms, false, 0}, Case{-5s, false, 0}}) {
    AppHarness h;
    {
      // The inner block ends the hold on the state before the command is called. The fake clock
      // stands still meanwhile, so the time left is exactly c.left when status reads it.
      auto s = h.state->lock();
      s->snooze_until = s->now() + c.left;
    }
    auto j = parse(h.call("status").text);
    EXPECT_EQ(j["snoozing"], c.snoozing) << c.left.count();
    EXPECT_EQ(j["snoozeSecondsLeft"], c.seconds) << c.left.count();
  }
}

TEST(StatusCommand, CarriesTheWatchersFiguresTheTrailAndTheSession) {
  AppHarness h;
  {
    auto s = h.state->lock();
    // A negative handle and a title with quotes show that the sign survives and the text is
    // escaped in the JSON.
    s->foreground = Snapshot{-42, 7, "notepad", "a \"title\"", ""};
    s->matched = "example.com/shorts";
    // A figure with three decimals, looked for in the raw text below, shows that status doesn't
    // round it.
    s->remaining = 90.004;
    push_trail(*s, "water", "glass of water");
  }
  start_focus_session(h.app, *h.state, 1);
  // The session lasts 60 s and 70 s have gone by, so the plain difference would be -10. Status
  // reports 0.0 with running still true. Both trail entries were made before this advance, hence
  // their "+0:00".
  h.clock.advance(70s);  // past its end, not yet ended by the watcher
  auto j = parse(h.call("status").text);
  EXPECT_EQ(j["foreground"].dump(),
            R"({"hwnd":-42,"pid":7,"proc":"notepad","title":"a \"title\"","url":""})");
  EXPECT_EQ(j["matched"], "example.com/shorts");
  EXPECT_EQ(j["trail"].dump(),
            R"([{"event":"water","rule":"","detail":"glass of water","at":"+0:00"},)"
            R"({"event":"session","rule":"","detail":"started, 1 min","at":"+0:00"}])");
  std::string text = h.call("status").text;
  EXPECT_NE(text.find(R"("remaining":90.004,)"), std::string::npos);
  EXPECT_NE(text.find(R"("session":{"running":true,"remaining":0.0,"total":60.0},)"),
            std::string::npos);
}

// ---- notes

struct NotesTest : ::testing::Test {
  AppHarness h;
  // The 41 seconds are there to be dropped: note stamps stop at the minute, "2025-03-07T09:05".
  // The clock isn't moved again, so notes added within one test share a stamp.
  NotesTest() { h.clock.set_local({2025, 3, 7, 9, 5, 41}); }
  // Returns a copy, made while the temporary lock is still held. A reference would outlive the
  // lock.
  std::vector<Note> notes() { return h.state->lock()->config.notes; }
  // The arguments are built by the JSON library so that line breaks and tabs in the text are
  // escaped properly.
  std::string add(std::string_view text) {
    return h.call("add_note", nlohmann::json{{"text", text}}.dump()).text;
  }
};

// Blank input is answered like a success, with the unchanged list, but it must leave no trace: no
// event, no trail entry and no config file.
TEST_F(NotesTest, ABlankNoteChangesNothing) {
  EXPECT_EQ(add(" \n\t "), R"({"notes":[],"cut":false})");
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(h.host.events.empty());
  EXPECT_TRUE(h.state->lock()->trail.empty());
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/config.json"));
}

TEST_F(NotesTest, ANoteIsStoredTrimmedStampedAndWritten) {
  EXPECT_EQ(add("  buy milk\nand eggs \n"),
            R"({"notes":[{"text":"buy milk\nand eggs","at":"2025-03-07T09:05"}],"cut":false})");
  // The stored note is trimmed, but the trail entry holds the text as sent, outer blanks included.
  EXPECT_EQ(h.state->lock()->trail.back(),
            (TrailEntry{"note", "", "  buy milk\nand eggs \n", "+0:00"}));
  // Every window is told that the list changed, and then the pet window alone that a note was
  // saved.
  EXPECT_EQ(h.events(), (std::vector<std::string>{"*:notes-changed", "pet:note-saved"}));
  auto file = config_from_json_text(h.config_file());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->notes, notes());
}

// The limit counts characters, not bytes. The letter used takes two bytes in UTF-8, so sixty of
// them are 120 bytes, and a limit of 60 bytes would keep only thirty. The note itself stays whole.
TEST_F(NotesTest, TheTrailKeepsTheFirstSixtyCharactersAsSent) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\u00e9";
  add(text);
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\u00e9";
  EXPECT_EQ(h.state->lock()->trail.back().detail, sixty);
  EXPECT_EQ(notes().back().text, text);
}

// The cut stays, and the answer says it was made: the popup tells the user.
TEST_F(NotesTest, ANoteTooLongIsCutAndTheAnswerSaysSo) {
  // Trimming comes before measuring. The second text is 4004 characters as sent but 4000 once
  // trimmed, so nothing is cut; the fourth is 4008 as sent, 4005 trimmed, and loses five. The
  // letters are ASCII, so size() equals the character count.
  struct Case {
    std::string text;
    std::size_t kept;
    bool cut;
  } cases[] = {
      {std::string(4000, 'a'), 4000, false},
      {"  " + std::string(4000, 'b') + " \n", 4000, false},  // only blanks beyond the limit
      {std::string(4001, 'c'), 4000, true},
      {std::string(4005, 'd') + "   ", 4000, true},
  };
  for (const Case& c : cases) {
    auto answer = parse(add(c.text));
    EXPECT_EQ(answer["cut"], c.cut) << c.text.size();
    EXPECT_EQ(answer["notes"].back()["text"].get<std::string>().size(), c.kept) << c.text.size();
    EXPECT_EQ(notes().back().text.size(), c.kept);
  }
}

// A note is identified by its text and stamp together. The two equal notes carry the same stamp,
// so one request matches both and must still remove just one.
TEST_F(NotesTest, DeletingRemovesOnlyTheFirstExactMatch) {
  add("same");
  add("same");
  add("other");
  h.host.take_events();
  // With the file gone, its presence later tells whether a delete wrote the record.
  std::filesystem::remove(h.dir + "/config.json");

  // Each request misses by one detail: the letter case, a trailing blank, the minute. A miss still
  // answers with the full list and still sends notes-changed, but writes nothing.
  for (const char* miss :
       {R"({"at":"2025-03-07T09:05","text":"Same"})", R"({"at":"2025-03-07T09:05","text":"same "})",
        R"({"at":"2025-03-07T09:06","text":"same"})"}) {
    EXPECT_EQ(parse(h.call("delete_note", miss).text).size(), 3u);
    EXPECT_EQ(h.events(), std::vector<std::string>{"*:notes-changed"});
  }
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/config.json"));

  EXPECT_EQ(
      h.call("delete_note", R"({"at":"2025-03-07T09:05","text":"same"})").text,
      R"([{"text":"same","at":"2025-03-07T09:05"},{"text":"other","at":"2025-03-07T09:05"}])");
  EXPECT_TRUE(std::filesystem::exists(h.dir + "/config.json"));
  EXPECT_EQ(h.call("list_notes").text, notes_to_json(notes()));
}

// The height is held between 200 and 420 and the width stays 340: 150 becomes 200 and 1000 becomes
// 420. A fractional height is accepted, 300.5 ending as 300.
TEST_F(NotesTest, SizingTheNoteWindowClampsItsHeight) {
  h.call("size_note", R"({"height":300})");  // no window: nothing happens
  EXPECT_TRUE(h.host.created.empty());

  auto& note = h.open("note");
  struct Case {
    const char* height;
    std::int32_t physical;
  };
  for (const Case& c : {Case{"0", 200}, Case{"150", 200}, Case{"1000", 420}, Case{"300.5", 300},
                        Case{"420", 420}}) {
    EXPECT_TRUE(h.call("size_note", fmt::format(R"({{"height":{}}})", c.height)).ok);
    EXPECT_EQ(note.size, (std::pair<std::int32_t, std::int32_t>{340, c.physical})) << c.height;
  }
}

// Closing tells the pet window even when there is no note window, while a demo step without one is
// dropped. With the window open, a step that leaves out its text is passed on with an empty one,
// and closing hides the window.
TEST_F(NotesTest, ClosingAndDrivingTheNoteWindow) {
  h.call("close_note");
  h.call("demo_note", R"({"action":"type","text":"hi"})");
  EXPECT_EQ(h.events(), std::vector<std::string>{"pet:note-closed"});

  auto& note = h.open("note");
  h.call("demo_note", R"({"action":"type"})");
  h.call("close_note");
  EXPECT_FALSE(note.visible);
  EXPECT_EQ(h.host.take_events(),
            (std::vector<EmittedEvent>{{"note", "note-demo", R"({"action":"type","text":""})"},
                                       {"pet", "note-closed", "null"}}));
}

// The command answers before any window exists. Creation waits until run_posted() plays the main
// loop's part, and the point given is kept for note_anchor().
TEST_F(NotesTest, OpeningTheNoteWindowIsDeferredToTheMainLoop) {
  EXPECT_EQ(h.call("open_note", R"({"x":500,"y":600})").text, "null");
  EXPECT_TRUE(h.host.created.empty());
  EXPECT_EQ(h.host.run_posted(), 1);
  ASSERT_TRUE(h.host.find("note"));
  EXPECT_EQ(note_anchor(), (PixelPoint{500, 600}));
}

// The caller still gets null, so the reply doesn't reveal the failure. The pet window learns of it
// through note-closed, the same event an ordinary close sends.
TEST_F(NotesTest, ANoteThatCannotBeAskedForIsClosedForTheOverlay) {
  h.threads->refuse_from = 1;  // no thread to wait the moment out
  EXPECT_EQ(h.call("open_note", R"({"x":500,"y":600})").text, "null");
  EXPECT_EQ(h.host.run_posted(), 0);
  EXPECT_EQ(h.events(), std::vector<std::string>{"pet:note-closed"});
}

// ---- configuration

Config with_notes_and_usage() {
  Config c = default_config();
  c.notes = {
      {"one", "2026-12-01T08:00"}, {"two", "2026-12-02T08:00"}, {"three", "2026-12-03T08:00"}};
  c.usage = Usage{true, "2026-12-14", 9};
  return c;
}

// Sends the record alone, without the "base" member.
std::string save_args(const Config& c) { return fmt::format(R"({{"cfg":{}}})", config_to_json(c)); }

TEST(ConfigCommands, GetConfigIsTheCompactForm) {
  AppHarness h(with_notes_and_usage());
  EXPECT_EQ(h.call("get_config").text, config_to_json(with_notes_and_usage()));
}

// A save may change the usage switch but not the day or the count: sent {false, "", 0} over stored
// {true, "2026-12-14", 9} gives {false, "2026-12-14", 9}. The stored notes survive too, although
// the sent record has none.
TEST(ConfigCommands, ASaveKeepsTheStoredNotesAndUsageCount) {
  AppHarness h(with_notes_and_usage());
  Config sent = default_config();
  sent.mode = "nag";
  sent.usage = Usage{false, "", 0};
  Answer a = h.call("save_config", save_args(sent));
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");

  Config expected = sent;
  expected.notes = with_notes_and_usage().notes;
  expected.usage = Usage{false, "2026-12-14", 9};
  EXPECT_EQ(h.state->lock()->config, expected);
  auto file = config_from_json_text(h.config_file());
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(*file, expected);
  // The event carries the merged record, not the one that was sent, so listeners see the kept
  // notes and count.
  EXPECT_EQ(h.host.take_events(),
            (std::vector<EmittedEvent>{{"*", "config-changed", config_to_json(expected)}}));
  EXPECT_EQ(h.state->lock()->trail.back(), (TrailEntry{"settings", "", "saved", "+0:00"}));
}

// The pending due time survives only the save that repeats the stored {true, 60}. Another
// interval, zero included, or switching the nudge off clears it.
TEST(ConfigCommands, TheWaterNudgeIsArmedAfreshWhenItsSettingsChange) {
  struct Case {
    bool enabled;
    std::uint64_t every;
    bool kept;
  };
  for (const Case& c : {Case{true, 30, false}, Case{true, 60, true}, Case{false, 60, false},
                        Case{true, 0, false}}) {
    Config stored = default_config();
    stored.water = WaterSettings{true, 60};
    AppHarness h(stored);
    h.state->lock()->water_due = h.clock.now() + 10min;
    Config sent = stored;
    sent.water = WaterSettings{c.enabled, c.every};
    ASSERT_TRUE(h.call("save_config", save_args(sent)).ok);
    EXPECT_EQ(h.state->lock()->water_due.has_value(), c.kept) << c.enabled << " " << c.every;
  }
}

// Eleven old notices and two new repairs make thirteen, so "old 0" drops out and "old 1" comes
// first. The repairs are appended in order, countdown before coat. The second half shows that a
// save needing no repair still trims a longer list to twelve.
TEST(ConfigCommands, RepairNoticesKeepTheNewestTwelve) {
  std::vector<std::string> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(fmt::format("old {}", i));
  AppHarness h(default_config(), eleven);
  Config sent = default_config();
  sent.countdown_seconds = 301;
  sent.cat.coat = std::string(40, 'c');
  ASSERT_TRUE(h.call("save_config", save_args(sent)).ok);
  auto notes = h.state->lock()->repair_notes;
  ASSERT_EQ(notes.size(), 12u);
  EXPECT_EQ(notes.front(), "old 1");
  EXPECT_EQ(notes[10], "countdown 301 is out of range, using 300");
  EXPECT_EQ(notes[11], "coat name shortened");
  EXPECT_EQ(h.state->lock()->config.countdown_seconds, 300u);

  std::vector<std::string> twenty(20, "start-up");
  AppHarness clean(default_config(), twenty);
  ASSERT_TRUE(clean.call("save_config", save_args(default_config())).ok);
  EXPECT_EQ(clean.state->lock()->repair_notes.size(), 12u);
}

// A repeated notice moves to the newest place instead of being added again. After three saves the
// list is start-up, countdown, coat. The fourth repairs only the countdown, which moves behind the
// coat notice.
TEST(ConfigCommands, ARepairRepeatedByEverySaveIsNoticedOnce) {
  AppHarness h(default_config(), {"start-up"});
  Config sent = default_config();
  sent.countdown_seconds = 301;
  sent.cat.coat = std::string(40, 'c');
  for (int save = 0; save < 3; ++save) ASSERT_TRUE(h.call("save_config", save_args(sent)).ok);
  sent.cat.coat = "tabby";
  ASSERT_TRUE(h.call("save_config", save_args(sent)).ok);
  EXPECT_EQ(h.state->lock()->repair_notes,
            (std::vector<std::string>{"start-up", "coat name shortened",
                                      "countdown 301 is out of range, using 300"}));
}

TEST(ConfigCommands, AFailedWriteLeavesTheLiveRecordAndSendsNothing) {
  Config stored = default_config();
  stored.water = WaterSettings{true, 60};
  std::vector<std::string> twenty(20, "start-up");
  AppHarness h(stored, twenty);
  {
    auto s = h.state->lock();
    // /proc/version is a file, so no folder can be made beneath it, whatever rights the test runs
    // with.
    s->config_dir = "/proc/version/cannot-be-a-folder";
    s->water_due = s->now();
  }
  Config sent = stored;
  sent.mode = "nag";
  // The changed interval is what clears water_due. That and the repair notices take effect
  // although the write fails, while the configuration, the trail and the events stay untouched.
  sent.water.every_minutes = 30;
  sent.countdown_seconds = 999;
  Answer a = h.call("save_config", save_args(sent));
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(a.text.empty());
  EXPECT_EQ(h.call("get_config").text, config_to_json(stored));
  EXPECT_TRUE(h.host.take_events().empty());
  // This lock is held to the end of the test, so the commands are called before it is taken.
  auto s = h.state->lock();
  EXPECT_TRUE(s->trail.empty());
  EXPECT_FALSE(s->water_due);  // cleared all the same
  ASSERT_EQ(s->repair_notes.size(), 12u);
  EXPECT_EQ(s->repair_notes.back(), "countdown 999 is out of range, using 300");
}

// ---- the other commands

TEST(OtherCommands, SnoozeAndSessionRepliesAreTheMinutesUsed) {
  AppHarness h;
  EXPECT_EQ(h.call("snooze", R"({"minutes":0})").text, "1");
  EXPECT_EQ(h.call("snooze", R"({"minutes":5000})").text, "1440");
  EXPECT_EQ(h.call("snooze").text, "5");
  EXPECT_EQ(h.call("start_session", R"({"minutes":601})").text, "600");
  EXPECT_EQ(h.call("start_session").text, "25");
  EXPECT_EQ(h.call("stop_session").text, "null");
  EXPECT_EQ(h.call("stop_session").text, "null");
  h.host.take_events();
  EXPECT_EQ(h.call("cancel_snooze").text, "null");
  EXPECT_EQ(h.call("cancel_snooze").text, "null");
  EXPECT_EQ(h.events(), (std::vector<std::string>{"pet:snooze-over", "pet:snooze-over"}));
  EXPECT_EQ(h.state->lock()->trail.back().detail, "ended early");
}

// Blanks around the value, Unicode ones included, and letter case don't count. The off words, an
// empty value and invalid UTF-8 give no intro; "drop" and "2" give drop; other text gives catch.
// The whole value must match, so "drop it" is catch.
TEST(OtherCommands, PromoIntroByTheEnvironment) {
  struct Case {
    const char* value;
    const char* reply;
  };
  for (const Case& c :
       {Case{nullptr, ""}, Case{"", ""}, Case{"  ", ""}, Case{"0", ""}, Case{"WEATHER", ""},
        Case{"off", ""}, Case{"chat", ""}, Case{" Drop ", "drop"}, Case{"2", "drop"},
        Case{"yes", "catch"}, Case{"1", "catch"}, Case{"catch", "catch"}, Case{"drop it", "catch"},
        Case{"\xff", ""}, Case{"\u00a0drop\u2003", "drop"}}) {
    EXPECT_EQ(promo_intro_for(c.value), c.reply) << (c.value ? c.value : "(unset)");
  }
  AppHarness h;
  ::setenv("PURRWICK_INTRO", "Drop", 1);
  // The variable is read at each call, so unsetting it changes the next answer. It belongs to the
  // whole process and would otherwise leak into later tests.
  EXPECT_EQ(h.call("promo_intro").text, "\"drop\"");
  ::unsetenv("PURRWICK_INTRO");
  EXPECT_EQ(h.call("promo_intro").text, "\"\"");
}

// A configured name is trimmed, and a blank one counts as none. Then the last part of the account
// name is used, capitalised, and without an account the word is "there".
TEST(OtherCommands, GreetingNameIsTheConfiguredOneElseTheAccounts) {
  AppHarness h;
  h.machine->account = "john.smith";
  h.state->lock()->config.cat.greeting_name = "  Mia \n";
  EXPECT_EQ(h.call("greeting_name").text, "\"Mia\"");
  h.state->lock()->config.cat.greeting_name = "   ";
  EXPECT_EQ(h.call("greeting_name").text, "\"Smith\"");
  h.machine->account.reset();
  EXPECT_EQ(h.call("greeting_name").text, "\"there\"");
}

TEST(OtherCommands, PreviewsNeedThePetWindow) {
  AppHarness h;
  h.call("preview_state", R"({"name":"swipe"})");
  h.call("preview_bust");
  EXPECT_TRUE(h.host.take_events().empty());

  h.open("pet");
  h.call("preview_state", R"({"name":"swipe"})");
  h.call("preview_bust");
  auto events = h.host.take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (EmittedEvent{"*", "preview-state", "\"swipe\""}));
  EXPECT_EQ(events[1].name, "bust");
  // The preview has a blank target and the mode "nag", although the default configuration's mode
  // is "close".
  EXPECT_EQ(events[1].payload,
            fmt::format(R"({{"label":"{}","target":{{"hwnd":0,"pid":0,"proc":"","title":"",)"
                        R"("url":""}},"mode":"nag","countdown":3,"windowCenterX":null,)"
                        R"("closePoint":null}})",
                        default_config().sites[0].url));
}

// Disabled sites and blank addresses are passed over. The chosen address becomes the label
// untrimmed, and the default label is used when no site qualifies.
TEST(OtherCommands, PreviewBustTakesTheFirstEnabledSiteWithAnAddress) {
  AppHarness h;
  h.open("pet");
  // Taking the events empties the list, so each call sees its own bust. at(0) throws if none was
  // sent.
  auto label = [&] {
    h.call("preview_bust");
    return parse(h.host.take_events().at(0).payload)["label"].get<std::string>();
  };
  h.state->lock()->config.sites = {
      {"off.example", 5, false}, {"  ", 5, true}, {" b.example ", 5, true}};
  EXPECT_EQ(label(), " b.example ");
  h.state->lock()->config.sites = {{"off.example", 5, false}};
  EXPECT_EQ(label(), default_preview_label());
  h.state->lock()->config.countdown_seconds = 42;
  h.call("preview_bust");
  EXPECT_EQ(parse(h.host.take_events().at(0).payload)["countdown"], 42);
}

// The area's corner is subtracted: -1300 - (-1280) = -20 and 30 - 24 = 6. A cursor left of the
// area gives a negative number and isn't clamped.
TEST(OtherCommands, CursorAndInputStateAreRelativeToTheWorkArea) {
  AppHarness h;
  h.desktop.area = WorkArea{-1280, 24, 1280, 1000};
  h.desktop.cursor = PixelPoint{-1300, 30};
  EXPECT_EQ(h.call("cursor").text, "[-20,6]");

  h.desktop.idle_ms = 3000;
  h.clock.advance(1500ms);
  EXPECT_EQ(h.call("input_state").text, R"({"idleMs":3000,"mouseIdleMs":1500,"x":-20,"y":6})");
  // Read as a 32-bit tick difference: an input 3 s before the counter wrapped is 3 s ago.
  h.desktop.idle_ms = (std::uint64_t{1} << 32) + 3000;
  // Fifty days are 4,320,000,000 ms, more than 32 bits hold, so mouseIdleMs stops at 4294967295
  // instead of wrapping round.
  h.clock.advance(24h * 50);
  EXPECT_EQ(h.call("input_state").text,
            R"({"idleMs":3000,"mouseIdleMs":4294967295,"x":-20,"y":6})");

  // One missing reading, idle time or cursor, makes the whole input_state reply null.
  h.desktop.idle_ms.reset();
  EXPECT_EQ(h.call("input_state").text, "null");
  h.desktop.idle_ms = 0;
  h.desktop.cursor.reset();
  EXPECT_EQ(h.call("input_state").text, "null");
  EXPECT_EQ(h.call("cursor").text, "null");
}

// Link names must match exactly, case included. Another name is ignored and opens nothing.
TEST(OtherCommands, LinksVersionAndUpdateAnswer) {
  AppHarness h;
  h.call("open_link", R"({"which":"Site"})");
  h.call("open_link", R"({"which":"elsewhere"})");
  EXPECT_TRUE(h.links->opened.empty());
  h.call("open_link", R"({"which":"site"})");
  h.call("open_link", R"({"which":"instagram"})");
  h.call("open_link", R"({"which":"repo"})");
  EXPECT_EQ(h.links->opened,
            (std::vector<std::string>{*builtin_link("site"), *builtin_link("instagram"),
                                      *builtin_link("repo")}));

  EXPECT_EQ(h.call("app_version").text, "\"3.0.0\"");
  EXPECT_EQ(h.call("latest_version").text, "null");
  h.state->lock()->latest = LatestVersion{"3.1.0", "https://example.org/get", true};
  EXPECT_EQ(h.call("latest_version").text,
            R"({"version":"3.1.0","url":"https://example.org/get","newer":true})");
}

TEST(OtherCommands, WindowsOpenLaterAndQuitEndsTheLoop) {
  AppHarness h;
  EXPECT_EQ(h.call("open_settings").text, "null");
  EXPECT_FALSE(h.host.find("settings"));
  h.host.run_posted();
  EXPECT_TRUE(h.host.find("settings"));
  EXPECT_EQ(h.call("quit_app").text, "null");
  EXPECT_EQ(h.host.exit_codes, std::vector<int>{0});
}

TEST(OtherCommands, StartAtLogin) {
  AppHarness h;
  EXPECT_EQ(h.call("autostart_get").text, "false");
  // Switching off what does not exist succeeds.
  EXPECT_EQ(h.call("autostart_set", R"({"on":false})").text, "false");
  EXPECT_EQ(h.call("autostart_set", R"({"on":true})").text, "true");
  EXPECT_EQ(h.call("autostart_set", R"({"on":true})").text, "true");
  EXPECT_EQ(h.autostart->entry, "/usr/bin/purrwick");
  EXPECT_EQ(h.call("autostart_get").text, "true");

  // The path is needed to switch on, so its error ends the call before the entry is touched. The
  // three writes counted are the earlier calls, including the removal that found nothing.
  h.autostart->path_error = "not running from an executable file";
  Answer a = h.call("autostart_set", R"({"on":true})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "not running from an executable file");
  EXPECT_EQ(h.autostart->writes.size(), 3u);  // nothing written

  h.autostart->set_error = "could not remove the autostart entry: Permission denied (os error 13)";
  // The path error is still set, yet the removal's own error is what comes back. The entry stays,
  // so autostart_get still says true.
  a = h.call("autostart_set", R"({"on":false})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, h.autostart->set_error);
  EXPECT_EQ(h.call("autostart_get").text, "true");
}

// The sizes run from 1000 to 10000. app9 down to app2 are named, and app1 and app0 make up the
// rest: 2000 + 1000 = 3000 bytes in two processes. totalBytes is the machine's memory, not the sum
// of the processes.
TEST(OtherCommands, MemoryByAppNamesTheEightLargest) {
  AppHarness h;
  std::vector<ProcessMemory> processes;
  for (int i = 0; i < 10; ++i) {
    processes.push_back(
        {std::uint32_t(100 + i), fmt::format("/usr/bin/app{}", i), std::uint64_t(1000 * (i + 1))});
  }
  h.machine->processes = processes;
  auto j = parse(h.call("memory_by_app").text);
  EXPECT_EQ(j["totalBytes"], 16ull << 30);
  ASSERT_EQ(j["apps"].size(), 8u);
  EXPECT_EQ(j["apps"][0].dump(), R"({"name":"app9","bytes":10000,"processes":1})");
  EXPECT_EQ(j["otherBytes"], 3000);
  EXPECT_EQ(j["otherProcesses"], 2);
}

}  // namespace
}  // namespace purrwick::testing
