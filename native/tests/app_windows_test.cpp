#include <gtest/gtest.h>

#include <cmath>
#include <system_error>
#include <limits>

#include "app/hitbox.h"
#include "app/windows.h"
#include "services_harness.h"

namespace purrwick::testing {
namespace {

struct WindowsTest : ::testing::Test {
  AppHarness h;
  FakeHost& host = h.host;
  FakeClock& clock = h.clock;
  FakeDesktop& desktop = h.desktop;
  Services& app = h.app;
  WindowsTest() { desktop.area = WorkArea{0, 0, 1920, 1040}; }
  FakeHostWindow& note() {
    auto w = host.create_window(note_window_options());
    EXPECT_TRUE(w.ok());
    return *host.find("note");
  }
};

TEST_F(WindowsTest, WorkAreaFallsBackToFullHd) {
  desktop.area.reset();
  EXPECT_EQ(work_area(&desktop), (WorkArea{0, 0, 1920, 1080}));
  desktop.area = WorkArea{-1280, 24, 1280, 776};
  EXPECT_EQ(work_area(&desktop), (WorkArea{-1280, 24, 1280, 776}));
  EXPECT_EQ(work_area(nullptr), (WorkArea{0, 0, 1920, 1080}));
}

TEST_F(WindowsTest, WindowOptionsAsTheProgramCreatesThem) {
  auto pet = pet_window_options();
  EXPECT_EQ(pet.label, "pet");
  EXPECT_EQ(pet.page, "/pet.html");
  EXPECT_EQ(pet.title, "Purrwick");
  EXPECT_FALSE(pet.visible);
  EXPECT_TRUE(pet.transparent && pet.always_on_top && pet.skip_taskbar && pet.no_activate);
  EXPECT_FALSE(pet.decorations || pet.focused || pet.resizable || pet.shadow);
  EXPECT_FALSE(pet.inner_size.has_value());

  auto settings = settings_window_options();
  EXPECT_EQ(settings.title, "Purrwick — Settings");
  EXPECT_EQ(settings.page, "/settings.html");
  ASSERT_TRUE(settings.inner_size && settings.min_inner_size && settings.background);
  EXPECT_EQ(settings.inner_size->width, 940);
  EXPECT_EQ(settings.inner_size->height, 700);
  EXPECT_EQ(settings.min_inner_size->width, 720);
  EXPECT_EQ(settings.min_inner_size->height, 520);
  EXPECT_EQ(settings.background->r, 10);
  EXPECT_EQ(settings.background->g, 13);
  EXPECT_EQ(settings.background->b, 19);
  EXPECT_EQ(settings.background->a, 255);
  EXPECT_TRUE(settings.visible && settings.decorations && settings.focused && settings.resizable);
  EXPECT_FALSE(settings.transparent || settings.always_on_top || settings.skip_taskbar ||
               settings.no_activate);

  auto note = note_window_options();
  EXPECT_EQ(note.title, "Purrwick — Note");
  EXPECT_EQ(note.page, "/note.html");
  ASSERT_TRUE(note.inner_size);
  EXPECT_EQ(note.inner_size->width, 340);
  EXPECT_EQ(note.inner_size->height, 200);
  EXPECT_FALSE(note.visible || note.resizable || note.decorations || note.no_activate);
  EXPECT_TRUE(note.transparent && note.always_on_top && note.focused && note.skip_taskbar);
}

// Anchor in work-area pixels, scale, page height -> physical size and position.
struct NoteCase {
  const char* name;
  WorkArea area;
  std::optional<double> scale;
  std::int32_t x, y;
  double height;
  std::pair<std::int32_t, std::int32_t> size, position;
};

TEST_F(WindowsTest, PlaceNoteCentresAboveTheAnchorInsideTheWorkArea) {
  const WorkArea full{0, 0, 1920, 1040};
  const NoteCase cases[] = {
      {"scale 1", full, 1.0, 800, 700, 200, {340, 200}, {630, 490}},
      {"no scale known counts as 1", full, std::nullopt, 800, 700, 200, {340, 200}, {630, 490}},
      // 510 x 300, bottom edge 15 above the anchor.
      {"scale 1.5", full, 1.5, 800, 700, 200, {510, 300}, {545, 385}},
      // 425 x 250, the gap 12.5 cut to 12, the half width 212.
      {"scale 1.25", full, 1.25, 800, 700, 200, {425, 250}, {588, 438}},
      {"anchor near the top", full, 1.0, 800, 40, 200, {340, 200}, {630, 0}},
      {"anchor at x 0", full, 1.0, 0, 700, 200, {340, 200}, {0, 490}},
      {"anchor at the right edge", full, 1.0, 1920, 700, 200, {340, 200}, {1580, 490}},
      {"offset work area",
       WorkArea{100, 50, 1000, 800},
       1.0,
       500,
       400,
       200,
       {340, 200},
       {430, 240}},
      {"offset work area, clamped",
       WorkArea{100, 50, 1000, 800},
       1.0,
       -300,
       -300,
       200,
       {340, 200},
       {100, 50}},
      {"taller than the work area: the top edge wins",
       WorkArea{0, 30, 600, 300},
       1.0,
       300,
       250,
       420,
       {340, 420},
       {130, 30}},
      {"wider than the work area: the left edge wins",
       WorkArea{20, 0, 300, 600},
       1.0,
       150,
       500,
       200,
       {340, 200},
       {20, 290}},
      {"height not a number", full, 1.0, 800, 700, std::nan(""), {340, 0}, {630, 690}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.area = c.area;
    auto& w = note();
    w.scale = c.scale;
    place_note(app, w, c.x, c.y, c.height);
    EXPECT_EQ(w.size, c.size);
    EXPECT_EQ(w.position, c.position);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"size", "position"}));
  }
}

TEST_F(WindowsTest, PlaceNoteSaturatesHugeSizes) {
  auto& w = note();
  w.scale = 1e12;
  place_note(app, w, 0, 0, 200);
  EXPECT_EQ(w.size.first, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(w.size.second, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(w.position, (std::pair<std::int32_t, std::int32_t>{0, 0}));
}

TEST_F(WindowsTest, PlaceNoteWithoutAWorkAreaUsesFullHd) {
  desktop.area.reset();
  auto& w = note();
  place_note(app, w, 1910, 1075, 200);
  EXPECT_EQ(w.position, (std::pair<std::int32_t, std::int32_t>{1580, 865}));
}

TEST_F(WindowsTest, OpeningTheNoteCreatesItPlacedAndFocusedAndTellsOnlyTheOverlay) {
  open_note_window(app, 400, 600);
  ASSERT_EQ(host.created.size(), 1u);
  EXPECT_EQ(host.created[0].label, "note");
  auto* w = host.find("note");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->calls, (std::vector<std::string>{"size", "position", "show", "focus"}));
  EXPECT_EQ(w->size, (std::pair<std::int32_t, std::int32_t>{340, 200}));
  EXPECT_EQ(w->position, (std::pair<std::int32_t, std::int32_t>{230, 390}));
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(note_anchor(), (PixelPoint{400, 600}));
  // The new page starts fresh; the overlay learns that the popup is open.
  EXPECT_EQ(host.take_events(), (std::vector<EmittedEvent>{{"pet", "note-open", "null"}}));
}

TEST_F(WindowsTest, OpeningAnOpenNoteMovesItBackToTheDefaultHeightAndTellsEveryWindow) {
  open_note_window(app, 400, 600);
  auto* w = host.find("note");
  place_note(app, *w, 400, 600, 420);  // the page grew it
  w->calls.clear();
  w->visible = false;  // hidden by close_note
  host.take_events();  // the overlay was told of the first opening
  open_note_window(app, 900, 800);
  EXPECT_EQ(host.created.size(), 1u);
  EXPECT_EQ(w->calls, (std::vector<std::string>{"size", "position", "show", "focus"}));
  EXPECT_EQ(w->size, (std::pair<std::int32_t, std::int32_t>{340, 200}));
  EXPECT_EQ(w->position, (std::pair<std::int32_t, std::int32_t>{730, 590}));
  EXPECT_EQ(note_anchor(), (PixelPoint{900, 800}));
  EXPECT_EQ(host.take_events(), (std::vector<EmittedEvent>{{"*", "note-open", "null"}}));
}

// A popup that does not show is closed for the overlay, which otherwise keeps the cat still
// under it for good.
TEST_F(WindowsTest, ANoteThatDoesNotShowIsClosedForTheOverlay) {
  host.fail_create.insert("note");
  open_note_window(app, 10, 10);
  EXPECT_EQ(host.find("note"), nullptr);
  EXPECT_EQ(host.take_events(), (std::vector<EmittedEvent>{{"pet", "note-closed", "null"}}));

  host.fail_create.clear();
  open_note_window(app, 10, 10);
  auto* w = host.find("note");
  ASSERT_NE(w, nullptr);
  host.take_events();
  w->visible = false;
  w->fail_calls = true;  // the show of the existing window fails
  open_note_window(app, 10, 10);
  EXPECT_EQ(host.take_events(), (std::vector<EmittedEvent>{{"pet", "note-closed", "null"}}));
}

TEST_F(WindowsTest, SettingsWindowIsCreatedOnceAndBroughtBack) {
  open_settings_window(app);
  auto* w = host.find("settings");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->calls, (std::vector<std::string>{"position", "focus"}));
  w->calls.clear();
  w->fail_calls = true;  // every step is tried even when the others fail
  open_settings_window(app);
  EXPECT_EQ(host.created.size(), 1u);
  EXPECT_EQ(w->calls, (std::vector<std::string>{"show", "unminimise", "focus"}));

  host.close("settings");  // the user closed it: the next request creates it again
  open_settings_window(app);
  EXPECT_EQ(host.created.size(), 2u);

  host.close("settings");
  host.fail_create.insert("settings");
  open_settings_window(app);
  EXPECT_EQ(host.find("settings"), nullptr);
}

TEST_F(WindowsTest, EachNewSettingsWindowStandsInsideTheWorkArea) {
  struct Case {
    const char* name;
    WorkArea area;
    std::pair<std::int32_t, std::int32_t> position;
  };
  for (const Case& c : {
           Case{"centred", {0, 0, 1920, 1040}, {490, 154}},
           Case{"a panel above and a screen on the left", {-1280, 24, 1280, 776}, {-1110, 46}},
           Case{"a work area smaller than the window", {10, 30, 800, 600}, {10, 30}},
       }) {
    desktop.area = c.area;
    for (int opening = 0; opening < 2; ++opening) {  // the second after the first was closed
      open_settings_window(app);
      auto* w = host.find("settings");
      ASSERT_NE(w, nullptr) << c.name;
      EXPECT_EQ(w->position, c.position) << c.name << ", opening " << opening + 1;
      w->position = {99999, 99999};  // wherever the window manager had put the first
      host.close("settings");
    }
  }
}

TEST_F(WindowsTest, TheOverlayFollowsTheWorkArea) {
  std::optional<WorkArea> placed;
  follow_work_area(app, desktop, placed);  // before the overlay exists: nothing to move
  EXPECT_FALSE(placed);
  ASSERT_TRUE(host.create_window(pet_window_options()).ok());
  FakeHostWindow& pet = *host.find("pet");

  follow_work_area(app, desktop, placed);  // the first reading places it
  EXPECT_EQ(pet.position, (std::pair<std::int32_t, std::int32_t>{0, 0}));
  EXPECT_EQ(pet.size, (std::pair<std::int32_t, std::int32_t>{1920, 1040}));
  pet.calls.clear();
  follow_work_area(app, desktop, placed);  // unchanged: left alone
  EXPECT_TRUE(pet.calls.empty());

  // A bar appears on the left; then a window in front goes full screen.
  desktop.area = WorkArea{48, 0, 1872, 1040};
  follow_work_area(app, desktop, placed);
  EXPECT_EQ(pet.position, (std::pair<std::int32_t, std::int32_t>{48, 0}));
  EXPECT_EQ(pet.size, (std::pair<std::int32_t, std::int32_t>{1872, 1040}));
  desktop.area = WorkArea{0, 0, 1920, 1080};
  pet.fail_calls = true;  // refused once: tried again at the next reading
  follow_work_area(app, desktop, placed);
  pet.fail_calls = false;
  follow_work_area(app, desktop, placed);
  EXPECT_EQ(pet.size, (std::pair<std::int32_t, std::int32_t>{1920, 1080}));
  EXPECT_EQ(placed, (WorkArea{0, 0, 1920, 1080}));
}

// The follower reads again when the desktop says the work area may have moved: no polling on
// the clock, unless the desktop (or the lack of one) cannot say.
TEST_F(WindowsTest, TheFollowerWaitsForTheDesktopsWordAndPollsOnlyWithoutIt) {
  ASSERT_TRUE(host.create_window(pet_window_options()).ok());
  FakeHostWindow& pet = *host.find("pet");
  std::optional<WorkArea> placed;
  const auto start = clock.now();
  follow_work_area_round(app, &desktop, placed);
  desktop.area = WorkArea{0, 30, 1920, 1010};
  follow_work_area_round(app, &desktop, placed);
  EXPECT_EQ(pet.position, (std::pair<std::int32_t, std::int32_t>{0, 30}));
  EXPECT_EQ(desktop.waits.size(), 2u);
  EXPECT_GE(desktop.waits.front(), Millis(10'000)) << "a wait that short is a poll";
  EXPECT_EQ(clock.now(), start) << "slept on the clock although the desktop tells";

  desktop.tells_changes = false;
  follow_work_area_round(app, &desktop, placed);
  EXPECT_EQ(clock.now() - start, Millis(1000));
  follow_work_area_round(app, nullptr, placed);  // no desktop at all: the clock alone
  EXPECT_EQ(clock.now() - start, Millis(2000));
}

TEST_F(WindowsTest, DeferToMainWaits120MsThenPosts) {
  std::vector<std::string> ran;
  const Instant start = clock.now();
  defer_to_main(app, [&](Services& a) {
    EXPECT_EQ(a.host, &host);  // a copy of the caller's handle
    ran.push_back("work");
  });
  EXPECT_EQ(clock.now() - start, Millis(120));
  EXPECT_TRUE(ran.empty());  // only posted so far
  EXPECT_EQ(host.run_posted(), 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"work"}));

  host.loop_gone = true;
  defer_to_main(app, [&](Services&) { ran.push_back("late"); });
  EXPECT_EQ(host.run_posted(), 0);
  EXPECT_EQ(ran.size(), 1u);
}

// Every path of the shell that defers window work, each given a handle of its own that is over
// before the work runs (a chat worker's is freed the moment its task returns): what the thread
// and the main loop run must hold its own copy.
TEST_F(WindowsTest, DeferredWindowWorkOutlivesTheCallersHandle) {
  auto invoke = [](Services& a, std::string name, std::string args) {
    auto reply = std::make_shared<RecordingReply>();
    invoke_handler(a, CommandCall{"pet", std::move(name), std::move(args), reply});
    EXPECT_TRUE(reply->ok()) << reply->text();
  };
  struct Case {
    std::string path;
    std::function<void(Services&)> caller;
    std::string window;
  } cases[] = {
      {"open_settings", [&](Services& a) { invoke(a, "open_settings", "{}"); }, "settings"},
      {"open_note", [&](Services& a) { invoke(a, "open_note", R"({"x":500,"y":600})"); }, "note"},
      {"right click", [](Services& a) { hitbox_input(a, HitInput::RightUp); }, "settings"},
  };
  for (const Case& c : cases) {
    host.close("settings");
    host.close("note");
    const Instant start = clock.now();
    EXPECT_EQ(h.call_then_run_deferred(c.caller), 1) << c.path;
    EXPECT_EQ(clock.now() - start, Millis(120)) << c.path;
    EXPECT_EQ(host.run_posted(), 1) << c.path;
    EXPECT_NE(host.find(c.window), nullptr) << c.path;
    EXPECT_EQ(h.ended.clock.sleeps(), 0) << c.path;
    EXPECT_TRUE(h.ended.host.posted.empty() && h.ended.host.created.empty()) << c.path;
  }
}

// The chat's "/settings" asks from a worker, whose handle has no desktop: the window is still
// placed in the desktop's work area, not in a made-up full-HD one.
TEST_F(WindowsTest, DeferredWorkFromAWorkerRunsWithTheMainHandle) {
  desktop.area = WorkArea{0, 0, 1280, 720};
  open_settings_window(app);
  ASSERT_NE(host.find("settings"), nullptr);
  const auto placed = host.find("settings")->position;
  host.close("settings");

  Services worker = worker_view(app);
  ASSERT_EQ(worker.desktop, nullptr);
  Services* ran_with = nullptr;
  defer_to_main(worker, [&](Services& a) {
    ran_with = &a;
    open_settings_window(a);
  });
  EXPECT_EQ(host.run_posted(), 1);
  EXPECT_EQ(ran_with, &app);
  ASSERT_NE(host.find("settings"), nullptr);
  EXPECT_EQ(host.find("settings")->position, placed);
}

TEST_F(WindowsTest, DeferToMainDropsTheRequestWhenNoThreadStarts) {
  auto threads = std::make_shared<FakeThreads>();
  threads->refuse_from = 1;
  app.threads = threads;
  defer_to_main(app, [](Services& a) { open_settings_window(a); });
  EXPECT_EQ(host.run_posted(), 0);
}

}  // namespace
}  // namespace purrwick::testing
