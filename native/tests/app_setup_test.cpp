/*
 * Runs setup against fakes and a real temporary folder, then works the tray handlers that setup
 * registered. SetupTest fills the Services and the SetupPlan; setup takes the config folder from
 * the fake host, writes or loads config.json there, creates the windows and the tray on that host
 * and runs the plan's thread bodies. TrayTest calls setup in its constructor, so its tests start
 * from a running program and call the callbacks held in host.tray. Reading the recorded events
 * also empties them, so a check sees only what came since the last reading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/actions.h"
#include "app/setup.h"
#include "core/shared.h"
#include "app/tray.h"
#include "config/config_file.h"
#include "patrol/nudges.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_host.h"
#include "fakes/fake_threads.h"
#include "services_harness.h"

namespace purrwick::testing {
namespace {

namespace fs = std::filesystem;

struct SetupTest : ::testing::Test {
  FakeHost host;
  FakeClock clock;
  FakeDesktop desktop;
  std::shared_ptr<FakeThreads> threads = std::make_shared<FakeThreads>();
  Services app;
  AppManifest manifest;
  SetupPlan plan;
  fs::path dir;
  std::vector<std::string> started;  // thread bodies, in the order they ran

  SetupTest() {
    // The process id keeps parallel runs apart and the counter keeps the tests of one run apart:
    // the third fixture in process 4711 uses purrwick-setup-test-4711-2.
    static int counter = 0;
    dir = fs::temp_directory_path() /
          ("purrwick-setup-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // A leftover folder with a config.json would turn a first start into a later one. The folder
    // is not created here, so setup has to make it.
    fs::remove_all(dir);
    host.dir = dir.string();
    app.host = &host;
    app.clock = &clock;
    app.desktop = &desktop;
    app.threads = threads;  // inline: the bodies below return at once
    app.args = {"/usr/bin/purrwick"};
    // Top edge 24 plus height 1056 ends at 1080, so an overlay placed from this area differs from
    // the 1920 x 1080 fallback in both y and height.
    desktop.area = WorkArea{0, 24, 1920, 1056};
    manifest = *build_app_context(embedded_assets());
    plan.manifest = &manifest;
    for (const char* name : {"watcher", "mouse", "update"}) {
      // The body checks that it gets the caller's own Services and the state that shared_state
      // already returns, so setup must publish the state before it starts a thread. The name is
      // captured as a pointer to a literal, which outlives the loop.
      plan.threads.push_back([this, name](Services& a, SharedHandle s) {
        EXPECT_EQ(&a, &app);
        EXPECT_EQ(s, shared_state(a));
        started.push_back(name);
      });
    }
  }
  ~SetupTest() override { fs::remove_all(dir); }

  // Puts a default config.json in place, so the setup that follows counts as a later start and
  // leaves the settings window closed unless the switch asks for it.
  void existing_config() {
    fs::create_directories(dir);
    ASSERT_TRUE(write_config_file(dir.string(), default_config()).ok());
  }
};

TEST_F(SetupTest, FirstStartWritesTheDefaultsBuildsEverythingAndOpensSettings) {
  ASSERT_TRUE(setup(app, plan).ok());
  EXPECT_TRUE(fs::exists(dir / "config.json"));
  auto state = shared_state(app);
  ASSERT_NE(state, nullptr);
  {
    auto s = state->lock();
    EXPECT_EQ(s->config_dir, dir.string());
    EXPECT_EQ(s->config, default_config());
    EXPECT_EQ(s->snooze_label, "Snooze for 5 min");
    EXPECT_NE(s->snooze_item, nullptr);
  }

  // The overlay: placed, sized, click-through, shown, in that order.
  auto* pet = host.find("pet");
  ASSERT_NE(pet, nullptr);
  EXPECT_EQ(pet->calls, (std::vector<std::string>{"position", "size", "ignore_cursor", "show"}));
  EXPECT_EQ(pet->position, (std::pair<std::int32_t, std::int32_t>{0, 24}));
  EXPECT_EQ(pet->size, (std::pair<std::int32_t, std::int32_t>{1920, 1056}));
  EXPECT_TRUE(pet->ignores_cursor && pet->visible);
  EXPECT_TRUE(pet->options.no_activate);

  ASSERT_NE(host.hitbox_window, nullptr);
  EXPECT_EQ(host.hitbox_window->options.window_class, "PurrwickHitbox");
  EXPECT_EQ(app.state, shared_state(app));
  ASSERT_NE(app.state, nullptr);
  ASSERT_TRUE(host.tray.has_value());
  EXPECT_EQ(started, (std::vector<std::string>{"watcher", "mouse", "update"}));

  // Pet first, settings last; setup sends no event.
  ASSERT_EQ(host.created.size(), 2u);
  EXPECT_EQ(host.created[0].label, "pet");
  EXPECT_EQ(host.created[1].label, "settings");
  EXPECT_TRUE(host.take_events().empty());
}

TEST_F(SetupTest, LaterStartsOpenSettingsOnlyWhenAsked) {
  existing_config();
  ASSERT_TRUE(setup(app, plan).ok());
  EXPECT_EQ(host.find("settings"), nullptr);

  // A fresh host has no windows yet and names the same config folder, so this is a later start
  // again and only the switch can open settings.
  FakeHost second;
  second.dir = dir.string();
  app.host = &second;
  app.args = {"/usr/bin/purrwick", "--settings", "--settings"};
  ASSERT_TRUE(setup(app, plan).ok());
  EXPECT_NE(second.find("settings"), nullptr);
  EXPECT_EQ(second.created.size(), 2u);  // at most one settings window
}

TEST_F(SetupTest, UnknownConfigFolderFallsBackToTheCurrentOne) {
  host.dir.reset();
  const fs::path cwd = fs::current_path();
  fs::create_directories(dir);
  fs::current_path(dir);
  const Status s = setup(app, plan);
  // The current folder belongs to the whole process. It is put back before the ASSERT, which could
  // return early and leave later tests in a folder that the destructor removes.
  fs::current_path(cwd);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(shared_state(app)->lock()->config_dir, ".");
  EXPECT_TRUE(fs::exists(dir / "config.json"));
}

TEST_F(SetupTest, TheTrayShowsTheLoadedPatrolAndSnoozeSettings) {
  fs::create_directories(dir);
  Config config = default_config();
  // Both values differ from the defaults (on patrol, 5 minutes), so a tray built from the defaults
  // would fail the checks below.
  config.enabled = false;
  config.snooze_minutes = 12;
  ASSERT_TRUE(write_config_file(dir.string(), config).ok());
  ASSERT_TRUE(setup(app, plan).ok());
  const TrayOptions& tray = *host.tray;
  EXPECT_EQ(tray.id, "tray");
  EXPECT_EQ(tray.tooltip, "Purrwick");
  EXPECT_EQ(tray.icon_size, 32);
  // 32 x 32 pixels of 4 bytes make 4096. The size is asserted first because std::equal reads as
  // many bytes from the manifest's icon as this one holds.
  ASSERT_EQ(tray.icon_rgba.size(), 4096u);
  EXPECT_TRUE(std::equal(tray.icon_rgba.begin(), tray.icon_rgba.end(),
                         manifest.default_window_icon.rgba.begin()));
  using Kind = TrayMenuEntry::Kind;
  std::vector<std::tuple<Kind, std::string, std::string, bool>> menu;
  for (const auto& e : tray.menu) menu.emplace_back(e.kind, e.id, e.text, e.checked);
  EXPECT_EQ(menu, (std::vector<std::tuple<Kind, std::string, std::string, bool>>{
                      {Kind::Item, "settings", "Settings…", false},
                      {Kind::Separator, "", "", false},
                      {Kind::Check, "enabled", "On patrol", false},
                      {Kind::Item, "snooze", "Snooze for 12 min", false},
                      {Kind::Item, "show", "Show / hide the cat", false},
                      {Kind::Separator, "", "", false},
                      {Kind::Item, "quit", "Quit", false},
                  }));
  EXPECT_EQ(shared_state(app)->lock()->snooze_label, "Snooze for 12 min");
}

TEST_F(SetupTest, FatalFailuresStopBeforeAnyThreadStarts) {
  struct Case {
    const char* name;
    std::function<void(FakeHost&)> breaks;
    std::string error_starts;
  };
  const Case cases[] = {
      {"pet window", [](FakeHost& h) { h.fail_create.insert("pet"); },
       "cannot create the pet window"},
      {"hit-box window", [](FakeHost& h) { h.fail_hitbox = true; },
       "cannot create the hit-box window: BadAlloc (insufficient resources for operation) (X "
       "error 11)"},
      {"tray", [](FakeHost& h) { h.fail_tray = true; }, "cannot create the tray icon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost broken;
    broken.dir = dir.string();
    c.breaks(broken);
    app.host = &broken;
    started.clear();
    const Status s = setup(app, plan);
    ASSERT_FALSE(s.ok());
    // rfind with position 0 can match only at the very start, so this is a prefix test: 0 when the
    // error begins with the text, npos otherwise.
    EXPECT_EQ(s.error().rfind(c.error_starts, 0), 0u) << s.error();
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(broken.find("settings"), nullptr);
    // What was made before the failure stays: the first start's config.json.
    EXPECT_TRUE(fs::exists(dir / "config.json"));
  }
}

TEST_F(SetupTest, AFailingPetWindowCallIsFatal) {
  struct FailingPetHost : FakeHost {
    // The window is created and recorded as usual and only then set to fail, so creation succeeds
    // and the first call on the window, its placing, is what stops setup.
    Result<Window*> create_window(const WindowOptions& options) override {
      auto w = FakeHost::create_window(options);
      if (w && options.label == "pet") find("pet")->fail_calls = true;
      return w;
    }
  } broken;
  broken.dir = dir.string();
  app.host = &broken;
  const Status s = setup(app, plan);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "cannot place the pet window: position failed");
  EXPECT_EQ(broken.hitbox_window, nullptr);
}

TEST_F(SetupTest, AThreadThatCannotStartIsFatal) {
  // Starts count from 1: the first body, "watcher", still runs, the second is refused, and setup
  // gives up without trying "update".
  threads->refuse_from = 2;
  const Status s = setup(app, plan);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "cannot start a thread: Resource temporarily unavailable");
  EXPECT_EQ(started, (std::vector<std::string>{"watcher"}));
  EXPECT_EQ(host.find("settings"), nullptr);
}

TEST_F(SetupTest, TheWorkAreaUnreadableCoversFullHd) {
  desktop.area.reset();
  ASSERT_TRUE(setup(app, plan).ok());
  auto* pet = host.find("pet");
  EXPECT_EQ(pet->position, (std::pair<std::int32_t, std::int32_t>{0, 0}));
  EXPECT_EQ(pet->size, (std::pair<std::int32_t, std::int32_t>{1920, 1080}));
}

// The tray's handlers, on a set-up program.
struct TrayTest : SetupTest {
  // The config is written first so that setup leaves the settings window closed and a test can
  // tell who opened it. A constructor cannot use ASSERT, which returns from its function, hence
  // the EXPECT.
  TrayTest() {
    existing_config();
    EXPECT_TRUE(setup(app, plan).ok());
    host.take_events();
  }
  void choose(const std::string& id) { host.tray->on_menu(id); }
};

TEST_F(TrayTest, SettingsAndDoubleClickOpenTheSettingsWindow) {
  choose("settings");
  ASSERT_NE(host.find("settings"), nullptr);
  host.close("settings");
  host.tray->on_icon(TrayIconEvent::Click);
  host.tray->on_icon(TrayIconEvent::Other);
  EXPECT_EQ(host.find("settings"), nullptr);
  host.tray->on_icon(TrayIconEvent::DoubleClick);
  EXPECT_NE(host.find("settings"), nullptr);
}

TEST_F(TrayTest, OnPatrolFlipsAndWritesWithoutAnEvent) {
  choose("enabled");
  EXPECT_FALSE(shared_state(app)->lock()->config.enabled);
  // Read back from the disk, since the line above proves only the change in memory.
  EXPECT_FALSE(load_config(dir.string()).config.enabled);
  choose("enabled");
  EXPECT_TRUE(load_config(dir.string()).config.enabled);
  EXPECT_TRUE(host.take_events().empty());
}

// The mark shows `enabled`, whoever changed it: the menu's own flip, a page's save, and a
// host whose menu kept an old mark sees it put right when the menu opens.
TEST_F(TrayTest, OnPatrolsMarkFollowsThePatrolState) {
  auto mark = [&] {
    auto& item = *host.tray_items.at("enabled");
    std::lock_guard l(item.m);
    return item.checked;
  };
  auto save_enabled = [&](bool on) {
    // This copies the config out. The guard from lock() is a temporary and is gone at the end of
    // the line, before the save command needs the state.
    Config page = shared_state(app)->lock()->config;
    Config base = page;
    page.enabled = on;
    // The base gets the opposite value so that the two configs differ in this one field: turning
    // patrol on sends enabled true in cfg and false in base.
    base.enabled = !on;
    auto reply = std::make_shared<RecordingReply>();
    invoke_handler(app, CommandCall{"settings", "save_config",
                                    fmt::format(R"({{"cfg":{},"base":{}}})", config_to_json(page),
                                                config_to_json(base)),
                                    reply});
    EXPECT_TRUE(reply->ok()) << reply->text();
  };
  EXPECT_TRUE(mark());
  choose("enabled");
  EXPECT_FALSE(mark());
  save_enabled(true);
  EXPECT_TRUE(mark());
  save_enabled(false);
  EXPECT_FALSE(mark());
  choose("enabled");  // patrol on again, and the mark with it
  EXPECT_TRUE(shared_state(app)->lock()->config.enabled);
  EXPECT_TRUE(mark());

  host.tray_items.at("enabled")->set_checked(false);  // a menu that lost track
  ASSERT_TRUE(host.tray->on_menu_open);
  host.tray->on_menu_open();
  EXPECT_TRUE(mark());
}

TEST_F(TrayTest, OnPatrolKeepsTheChangeWhenTheWriteFails) {
  // existing_config made config.json a plain file, so a path below it cannot become a folder and
  // the write fails whatever rights the test runs with.
  shared_state(app)->lock()->config_dir = (dir / "config.json" / "not-a-folder").string();
  choose("enabled");
  EXPECT_FALSE(shared_state(app)->lock()->config.enabled);
}

TEST_F(TrayTest, SnoozeStartsOrEndsBySnoozeUntil) {
  auto state = shared_state(app);
  choose("snooze");
  {
    // The block ends the guard before the next choice, whose handler needs the same state on this
    // same thread.
    auto s = state->lock();
    ASSERT_TRUE(s->snooze_until.has_value());
    // The fake clock stands still between the choice and this check, so the difference is exact.
    EXPECT_EQ(*s->snooze_until - s->now(), std::chrono::minutes(5));
  }
  choose("snooze");  // running: ends early
  {
    auto s = state->lock();
    EXPECT_TRUE(!s->snooze_until || *s->snooze_until <= s->now());
    EXPECT_EQ(s->trail.back().detail, "ended early");
  }
  choose("snooze");
  // The snooze lasts 5 minutes, so it is now one minute past its end, but snooze_until is still
  // set because no expiry step has run.
  clock.advance(std::chrono::minutes(6));  // run out, not yet ended by the watcher
  choose("snooze");  // the item still offered waking: it wakes, and starts nothing
  {
    auto s = state->lock();
    EXPECT_FALSE(s->snooze_until.has_value());
    EXPECT_EQ(s->trail.back().detail, "over");
  }
  choose("snooze");  // now a new one
  auto s = state->lock();
  ASSERT_TRUE(s->snooze_until.has_value());
  EXPECT_EQ(*s->snooze_until - s->now(), std::chrono::minutes(5));
}

// "wake up" chosen in the last moments of a snooze, with the watcher's ticks on either side of
// the end: the snooze ends once, and the item never comes back as a fresh snooze.
TEST_F(TrayTest, WakeUpAtTheEndOfASnoozeNeverStartsAnother) {
  auto state = shared_state(app);
  auto label = [&] { return state->lock()->snooze_label; };
  for (auto before_end : {std::chrono::milliseconds(900), std::chrono::milliseconds(0),
                          std::chrono::milliseconds(-400)}) {
    SCOPED_TRACE(before_end.count());
    choose("snooze");
    clock.advance(std::chrono::minutes(5) - std::chrono::seconds(2));
    snooze_expiry_step(app, *state);  // the watcher's last tick before the end
    // Two seconds are left and the label says 1 min: the remaining time is rounded up.
    EXPECT_EQ(label(), "Snoozed, 1 min left \u2014 wake up");
    // 298 s have passed since the start. Adding 2 s less before_end puts the choice at 299.1 s for
    // 900 ms, at 300 s for 0 and at 300.4 s for -400 ms: just before, exactly at and just after
    // the end.
    clock.advance(std::chrono::seconds(2) - before_end);
    host.take_events();
    choose("snooze");
    snooze_expiry_step(app, *state);  // the watcher's next tick
    auto s = state->lock();
    EXPECT_FALSE(s->snooze_until.has_value());
    EXPECT_EQ(s->snooze_label, "Snooze for 5 min");
    ASSERT_GE(s->trail.size(), 2u);  // the start, then its one end
    // The trail grows from round to round, so it is read from the back: this round's start, then
    // its end. The end's wording depends on which side of the end the choice fell, so it is only
    // required not to be another start.
    EXPECT_EQ(s->trail[s->trail.size() - 2].detail, "5 min");
    EXPECT_NE(s->trail.back().detail, "5 min");
    EXPECT_EQ(host.take_events(), (std::vector<EmittedEvent>{{"pet", "snooze-over", "null"}}));
  }
}

TEST_F(TrayTest, ShowHideTogglesTheCatByItsVisibility) {
  auto* pet = host.find("pet");
  choose("show");
  EXPECT_FALSE(pet->visible);
  choose("show");
  EXPECT_TRUE(pet->visible);
  pet->fail_visibility = true;  // unknown visibility hides
  choose("show");
  EXPECT_FALSE(pet->visible);
  EXPECT_EQ(host.take_events(), (std::vector<EmittedEvent>{{"*", "pet-visible", "false"},
                                                          {"*", "pet-visible", "true"},
                                                          {"*", "pet-visible", "false"}}));
  host.close("pet");
  choose("show");  // no pet window: nothing at all
  EXPECT_TRUE(host.take_events().empty());
}

TEST_F(TrayTest, QuitExitsWithZeroAndUnknownItemsDoNothing) {
  choose("nothing-like-this");
  EXPECT_TRUE(host.exit_codes.empty());
  choose("quit");
  // Quitting goes through the host, which here only records the code, so the test is still running
  // to read it.
  EXPECT_EQ(host.exit_codes, (std::vector<int>{0}));
}

}  // namespace
}  // namespace purrwick::testing
