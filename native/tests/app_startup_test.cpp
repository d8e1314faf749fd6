#include <gtest/gtest.h>

#include "app/startup.h"
#include "services_harness.h"

namespace purrwick::testing {
namespace {

struct StartupTest : ::testing::Test {
  AppHarness h;
  FakeHost& host = h.host;
  Services& app = h.app;
};

TEST_F(StartupTest, AnExitRequestWithoutACodeIsRefused) {
  RunEvent hosts_own;
  hosts_own.kind = RunEvent::Kind::ExitRequested;
  on_run_event(app, hosts_own);
  EXPECT_TRUE(hosts_own.prevent_exit);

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

TEST(Handover, TheArgumentsGoOverWhole) {
  const std::vector<std::vector<std::string>> lines = {
      {"/usr/bin/purrwick"},
      {"/usr/bin/purrwick", "--settings"},
      {"/usr/bin/purrwick", "", "two words", "Kätzchen 🐈", "--settings=1"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto back = read_handover(handover_message(args));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, args);
  }
  // Bad bytes of a local argument are replaced, so the running program still takes the rest.
  auto repaired = read_handover(handover_message({"purrwick", "bad\xff", "--settings"}));
  ASSERT_TRUE(repaired.ok());
  EXPECT_EQ(*repaired, (std::vector<std::string>{"purrwick", "bad\uFFFD", "--settings"}));
}

TEST(Handover, WhatIsNotAHandoverIsRefused) {
  using namespace std::string_literals;
  std::string many;
  for (std::size_t i = 0; i <= kHandoverArguments; ++i) many += "a\0"s;
  std::string at_limit(kHandoverBytes - 1, 'x');
  at_limit += '\0';
  struct Case {
    const char* name;
    std::string message;
    bool taken;
  } cases[] = {
      {"empty", "", false},
      {"the last argument unfinished", "purrwick\0--settings"s, false},
      {"no NUL at all", "--settings", false},
      {"not UTF-8", "purrwick\0\xc3\0"s, false},
      {"one argument too many", many, false},
      {"just at the length limit", at_limit, true},
      {"one byte over it", "y" + at_limit, false},
      {"an empty argument", "\0"s, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_handover(c.message).ok(), c.taken) << c.name;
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
  settings->calls.clear();
  on_second_start(app, {"purrwick", "--settings"});
  EXPECT_EQ(settings->calls, (std::vector<std::string>{"show", "unminimise", "focus"}));
  EXPECT_EQ(host.created.size(), 1u);
}

}  // namespace
}  // namespace purrwick::testing
