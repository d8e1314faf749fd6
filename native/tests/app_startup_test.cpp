/*
 * Checks how the running program answers the host's run events and the start arguments, both its
 * own and those of a second start. The tests hand an event or an argument list to the function
 * under test and read the answer from the event itself, from the recorded events or from the
 * windows on the fake host. The second-start test also depends on app.state, where null stands for
 * a setup that has not happened yet.
 */
#include <gtest/gtest.h>

#include "app/startup.h"
#include "services_harness.h"

namespace purrwick::testing {
namespace {

struct StartupTest : ::testing::Test {
  AppHarness h;
  // Both references point into h, which must stay declared above them because members are
  // initialised in the order of declaration.
  FakeHost& host = h.host;
  Services& app = h.app;
};

TEST_F(StartupTest, AnExitRequestWithoutACodeIsRefused) {
  RunEvent hosts_own;
  hosts_own.kind = RunEvent::Kind::ExitRequested;
  on_run_event(app, hosts_own);
  EXPECT_TRUE(hosts_own.prevent_exit);

  // Code 0 is listed because what counts is that a code is present, not its value: the tray's Quit
  // exits with 0 and must get through.
  for (int code : {0, 3}) {
    RunEvent coded;
    coded.kind = RunEvent::Kind::ExitRequested;
    coded.exit_code = code;
    on_run_event(app, coded);
    EXPECT_FALSE(coded.prevent_exit);
  }
  for (auto kind : {RunEvent::Kind::Ready, RunEvent::Kind::Exit}) {
    RunEvent other;
    other.kind = kind;
    on_run_event(app, other);
    EXPECT_FALSE(other.prevent_exit);
  }
  EXPECT_TRUE(host.take_events().empty());
}

TEST_F(StartupTest, TheNoteGoingAwayBehindCloseNoteTellsThePet) {
  for (auto kind : {RunEvent::Kind::WindowClosed, RunEvent::Kind::WindowHidden}) {
    RunEvent e;
    e.kind = kind;
    e.label = "note";
    on_run_event(app, e);
  }
  RunEvent settings;
  settings.kind = RunEvent::Kind::WindowClosed;
  settings.label = "settings";
  on_run_event(app, settings);
  EXPECT_EQ(host.take_events(), (std::vector<EmittedEvent>{{"pet", "note-closed", "null"},
                                                          {"pet", "note-closed", "null"}}));
}

TEST(SettingsSwitch, OnlyTheExactArgumentCounts) {
  struct Case {
    std::vector<std::string> args;
    bool opens;
  };
  const Case cases[] = {
      {{"/usr/bin/purrwick"}, false},
      {{"/usr/bin/purrwick", "--settings"}, true},
      {{"/usr/bin/purrwick", "--verbose", "--settings", "x"}, true},
      {{"--settings"}, true},  // the program's own path counts too
      {{"/usr/bin/purrwick", "--Settings"}, false},
      {{"/usr/bin/purrwick", "--SETTINGS"}, false},
      {{"/usr/bin/purrwick", "--settings=1"}, false},
      {{"/usr/bin/purrwick", "-settings"}, false},
      {{"/usr/bin/purrwick", " --settings"}, false},
      {{"/usr/bin/purrwick", "--settings "}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(wants_settings_window(c.args), c.opens);
  }
}

TEST_F(StartupTest, ASecondStartWithSettingsBringsTheWindowForward) {
  app.state = nullptr;  // before setup: nothing to bring forward yet
  on_second_start(app, {"purrwick", "--settings"});
  EXPECT_EQ(host.find("settings"), nullptr);

  app.state = h.state;
  on_second_start(app, {"purrwick"});
  EXPECT_EQ(host.find("settings"), nullptr);
  on_second_start(app, {"purrwick", "--settings"});
  FakeHostWindow* settings = host.find("settings");
  ASSERT_NE(settings, nullptr);
  // Drops the calls made while the window was created, so the comparison below holds only the
  // steps that bring it forward.
  settings->calls.clear();
  on_second_start(app, {"purrwick", "--settings"});
  EXPECT_EQ(settings->calls, (std::vector<std::string>{"show", "unminimise", "focus"}));
  EXPECT_EQ(host.created.size(), 1u);
}

}  // namespace
}  // namespace purrwick::testing
