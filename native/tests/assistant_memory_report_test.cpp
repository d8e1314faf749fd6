/*
 * Checks how a list of processes becomes memory totals by program, and how an account name becomes
 * a greeting. Each path is cut to its stem, passed through the machine's own name mapping and then
 * looked up in the table of friendly names. Processes that end up with the same name are summed,
 * sorted by size and cut to a limit, with the remainder added up as "other". The fixture's fake
 * machine supplies both the processes and the overall memory figures.
 */
#include "assistant/memory_report.h"

#include <gtest/gtest.h>

#include "assistant/greeting.h"
#include "fakes/fake_machine.h"

namespace purrwick {
namespace {

using testing::FakeMachine;

// Both kinds of slash end a folder, and .exe is removed in any case but only at the very end. A
// path ending in a slash has an empty stem, and an invalid byte becomes the replacement character,
// so the result is valid UTF-8.
TEST(ProcessImageStem, DropsTheFolderAndAFinalExe) {
  struct Case {
    const char* path;
    const char* stem;
  };
  for (const Case& c : {Case{"C:\\Apps\\Notes.EXE", "Notes"},
                        Case{"C:\\Apps\\tool.exe.bak", "tool.exe.bak"},
                        Case{"C:\\Apps\\runner", "runner"}, Case{"/usr/bin/firefox-esr", "firefox-esr"},
                        Case{"/opt/x/.exe", ""}, Case{"plain", "plain"}, Case{"/usr/bin/", ""},
                        Case{"/bin/bad\xff", "bad\xef\xbf\xbd"}}) {
    EXPECT_EQ(process_image_stem(c.path), c.stem) << c.path;
  }
}

TEST(FriendlyAppName, ByTheTableIgnoringAsciiCase) {
  EXPECT_EQ(friendly_app_name("MSEdge"), "Edge");
  EXPECT_EQ(friendly_app_name("searchhost"), "Windows shell");
  EXPECT_EQ(friendly_app_name("purrwick"), "Purrwick");
  EXPECT_EQ(friendly_app_name("Tool"), "Tool");
}

struct MemoryReportTest : ::testing::Test {
  FakeMachine machine;
  void add(const char* path, std::uint64_t bytes) {
    // The counter is static and runs on across tests, so no two added processes share an id.
    static std::uint32_t pid = 10;
    machine.processes->push_back({pid++, path, bytes});
  }
};

TEST_F(MemoryReportTest, GroupsByFriendlyNameLargestFirst) {
  add("/opt/google/chrome/chrome.exe", 300);
  add("C:\\x\\Chrome.EXE", 200);
  add("/usr/bin/Tool.exe", 100);
  add("/usr/bin/tool.exe", 100);
  add("/usr/bin/Zed", 50);
  add("/usr/bin/alpha", 50);
  add("/usr/bin/", 999);  // no name: counted nowhere
  auto r = memory_report(machine, 8);
  EXPECT_EQ(r.total_bytes, 16ull << 30);
  // Chrome is 300 + 200 from two paths. Tool and tool are not in the table, so their case keeps
  // them apart. Equal sizes sort by name in byte order, which puts Zed before alpha.
  EXPECT_EQ(r.apps, (std::vector<AppMemory>{{"Chrome", 500, 2},
                                            {"Tool", 100, 1},
                                            {"tool", 100, 1},
                                            {"Zed", 50, 1},
                                            {"alpha", 50, 1}}));
  EXPECT_EQ(r.other_bytes, 0u);
  EXPECT_EQ(r.other_processes, 0u);
  // With a limit of one, the other four processes add up to 100 + 100 + 50 + 50 = 300.
  EXPECT_EQ(memory_report_json(memory_report(machine, 1)),
            R"({"totalBytes":17179869184,"availableBytes":8589934592,)"
            R"("apps":[{"name":"Chrome","bytes":500,"processes":2}],"otherBytes":300,)"
            R"("otherProcesses":4})");
}

TEST_F(MemoryReportTest, WhatCannotBeReadCountsNowhere) {
  machine.memory.reset();
  add("/usr/bin/a", 1);
  auto r = memory_report(machine, 8);
  // Losing the overall figures does not lose the program list, but without the process list the
  // whole report is empty.
  EXPECT_EQ(r.total_bytes, 0u);
  EXPECT_EQ(r.apps.size(), 1u);
  machine.processes.reset();
  EXPECT_EQ(memory_report(machine, 8), MemoryReport{});
}

TEST_F(MemoryReportTest, PlatformNamesAreMappedBeforeTheTable) {
  // The mapping has to run first: it turns "firefox-esr" into "firefox", which the table then
  // shows as "Firefox".
  struct Mapping : FakeMachine {
    std::string canonical_process_name(std::string name) override {
      return name == "firefox-esr" ? "firefox" : name;
    }
  } mapping;
  mapping.processes->push_back({1, "/usr/lib/firefox-esr/firefox-esr", 10});
  EXPECT_EQ(memory_report(mapping, 8).apps, (std::vector<AppMemory>{{"Firefox", 10, 1}}));
}

TEST(AccountGreetingName, TheLongestRunOfLettersCapitalised) {
  struct Case {
    std::optional<std::string> account;
    const char* name;
  };
  for (const Case& c : {Case{"jdoe", "Jdoe"}, Case{"john.smith", "Smith"}, Case{"ann.lee", "Lee"},
                        Case{"ANNA_2", "Anna"}, Case{"007", "there"}, Case{"", "there"},
                        Case{std::nullopt, "there"}, Case{"bad\xff", "there"},
                        Case{"\u00dfen", "SSen"}, Case{"\u00c9LODIE", "\u00c9lodie"},
                        Case{"ab.\u00e9\u00e9", "\u00c9\u00e9"}}) {
    EXPECT_EQ(account_greeting_name(c.account), c.name) << c.account.value_or("(unset)");
  }
}

}  // namespace
}  // namespace purrwick
