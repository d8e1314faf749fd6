// One program per user and display: the lock, the handover over the socket beside it, and the
// private folder both live in.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "linux/system/single_instance.h"

namespace purrwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace linux_platform;
using namespace std::chrono_literals;
using Outcome = InstanceClaim::Outcome;

struct Folder {
  fs::path path;
  explicit Folder(fs::perms perms = fs::perms::owner_all) {
    static int n = 0;
    path = fs::path("/tmp") / ("purrwick-instance-" + std::to_string(::getpid()) + "-" +
                                std::to_string(n++));
    fs::remove_all(path);
    fs::create_directories(path);
    fs::permissions(path, perms);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// What the running program was handed, as the listening thread delivers it.
struct Inbox {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<std::string>> got;
  std::function<void(std::vector<std::string>)> sink() {
    return [this](std::vector<std::string> args) {
      std::lock_guard l(m);
      got.push_back(std::move(args));
      cv.notify_all();
    };
  }
  std::vector<std::vector<std::string>> wait_for(std::size_t n) {
    std::unique_lock l(m);
    cv.wait_for(l, 5s, [&] { return got.size() >= n; });
    return got;
  }
};

// Sends raw bytes to the socket and returns the reply up to the end of the connection.
std::string raw_handover(const std::string& path, const std::string& bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "(no connection)";
  }
  (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[64];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, n);
  ::close(fd);
  return reply;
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

TEST(DisplayKey, OneNamePerDisplay) {
  struct Case {
    const char* display;
    const char* key;
  } cases[] = {
      {":0", "_0"},          {":0.0", "_0"},         {":0.1", "_0"},
      {"unix:0.0", "_0"},    {":12", "_12"},         {"host.example:10.0", "host_example_10"},
      {nullptr, "none"},     {"", "none"},           {"../../x:1", "______x_1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_key(c.display), c.key) << (c.display ? c.display : "(unset)");
  }
}

TEST(InstanceFolder, TheRuntimeFolderWhenItIsPrivateElseOneOfOurOwn) {
  const std::string fallback = "/tmp/purrwick-" + std::to_string(::geteuid());
  Folder runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  auto folder = instance_folder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, (runtime.path / "purrwick").string());
  EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);

  Folder open_to_all(fs::perms::all);
  ::setenv("XDG_RUNTIME_DIR", open_to_all.path.c_str(), 1);
  folder = instance_folder();
  EXPECT_TRUE(folder.ok() && *folder == fallback);
  ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  folder = instance_folder();
  EXPECT_TRUE(folder.ok() && *folder == fallback);
  ::unsetenv("XDG_RUNTIME_DIR");
  folder = instance_folder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, fallback);
  EXPECT_EQ(fs::status(fallback).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Instance, ALaterStartHandsItsArgumentsToTheFirst) {
  Folder folder;
  Inbox inbox;
  auto first = claim_instance(folder.path, "_7", {"purrwick"}, 1s);
  ASSERT_EQ(first.outcome, Outcome::First) << first.error;
  first.server->serve(inbox.sink());

  auto second = claim_instance(folder.path, "_7", {"purrwick", "--settings"}, 5s);
  EXPECT_EQ(second.outcome, Outcome::HandedOver) << second.error;
  EXPECT_FALSE(second.server);
  auto third = claim_instance(folder.path, "_7", {"purrwick"}, 5s);
  EXPECT_EQ(third.outcome, Outcome::HandedOver) << third.error;
  EXPECT_EQ(inbox.wait_for(2), (std::vector<std::vector<std::string>>{
                                   {"purrwick", "--settings"}, {"purrwick"}}));

  // Another display is another program.
  auto elsewhere = claim_instance(folder.path, "_8", {"purrwick"}, 1s);
  EXPECT_EQ(elsewhere.outcome, Outcome::First) << elsewhere.error;
}

TEST(Instance, AKilledFirstLeavesNothingThatBlocksTheNextStart) {
  Folder folder;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto claim = claim_instance(folder.path, "_3", {"purrwick"}, 1s);
    if (claim.outcome != Outcome::First) _exit(1);
    claim.server->serve({});
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(fs::exists(folder.path / "instance-_3.socket"));  // left behind

  Inbox inbox;
  auto next = claim_instance(folder.path, "_3", {"purrwick"}, 1s);
  ASSERT_EQ(next.outcome, Outcome::First) << next.error;
  next.server->serve(inbox.sink());
  auto later = claim_instance(folder.path, "_3", {"purrwick", "--settings"}, 5s);
  EXPECT_EQ(later.outcome, Outcome::HandedOver) << later.error;
  EXPECT_EQ(inbox.wait_for(1).size(), 1u);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(Instance, AFirstThatDoesNotAnswerIsWaitedForOnlySoLong) {
  Folder folder;
  auto first = claim_instance(folder.path, "_4", {"purrwick"}, 1s);
  ASSERT_EQ(first.outcome, Outcome::First);  // holds the lock, never serves
  const auto before = std::chrono::steady_clock::now();
  auto second = claim_instance(folder.path, "_4", {"purrwick"}, 300ms);
  EXPECT_EQ(second.outcome, Outcome::Unanswered);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
  EXPECT_FALSE(second.server);
}

TEST(Instance, WhatIsNotAHandoverIsRefusedAndNotActedOn) {
  Folder folder;
  Inbox inbox;
  auto first = claim_instance(folder.path, "_5", {"purrwick"}, 1s);
  ASSERT_EQ(first.outcome, Outcome::First);
  first.server->serve(inbox.sink());
  const std::string path = first.server->socket_path();
  for (const std::string& bytes : {std::string("--settings"), std::string("\xff\0", 2),
                                  std::string(), std::string(70000, 'a') + '\0'}) {
    EXPECT_EQ(raw_handover(path, bytes), "refused\n") << bytes.size() << " bytes";
  }
  EXPECT_EQ(raw_handover(path, std::string("purrwick\0--settings\0", 20)), "ok\n");
  EXPECT_EQ(inbox.wait_for(1), (std::vector<std::vector<std::string>>{{"purrwick", "--settings"}}));
}

TEST(Instance, AnotherUsersHandoverGetsNoAnswer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to become another user";
  Folder folder(fs::perms::all);
  Inbox inbox;
  auto first = claim_instance(folder.path, "_6", {"purrwick"}, 1s);
  ASSERT_EQ(first.outcome, Outcome::First);
  first.server->serve(inbox.sink());
  const std::string path = first.server->socket_path();
  ::chmod(path.c_str(), 0777);  // reachable, so that only the check of the peer stands
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setuid(65534) != 0) _exit(2);
    _exit(raw_handover(path, std::string("purrwick\0--settings\0", 20)) == "" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(raw_handover(path, std::string("purrwick\0", 9)), "ok\n");
  EXPECT_EQ(inbox.wait_for(1), (std::vector<std::vector<std::string>>{{"purrwick"}}));
}

}  // namespace
}  // namespace purrwick::testing
