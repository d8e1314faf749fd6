// One program per config folder: the wire format of a handover, the lock in the config folder,
// the handover over the socket, and what a second user, a second display, silent or stopped
// peers and an ending program do to them. Every wait is on a real socket, bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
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
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linux/system/single_instance.h"

namespace purrwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace linux_platform;
using namespace std::chrono_literals;
using namespace std::string_literals;
using Outcome = InstanceClaim::Outcome;
using SteadyClock = std::chrono::steady_clock;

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
      {":0", "_0"},       {":0.0", "_0"}, {":0.1", "_0"},
      {"unix:0.0", "_0"}, {":12", "_12"}, {"host.example:10.0", "host_example_10"},
      {nullptr, "none"},  {"", "none"},   {"../../x:1", "______x_1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_key(c.display), c.key) << (c.display ? c.display : "(unset)");
  }
}

struct Folder {
  fs::path path;
  explicit Folder(fs::perms perms = fs::perms::owner_all) {
    static int n = 0;
    path = fs::path("/tmp") /
           ("purrwick-instance-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(path);
    fs::create_directories(path);
    fs::permissions(path, perms);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The environment variable as it was, put back when the test ends.
struct SavedEnv {
  const char* name;
  std::optional<std::string> value;
  explicit SavedEnv(const char* n) : name(n) {
    if (const char* v = std::getenv(n)) value = v;
  }
  ~SavedEnv() {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
};

// A second local user, made for the test and removed after it: only root can make one.
struct OtherUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string why_not;
  OtherUser() {
    if (::geteuid() != 0) {
      why_not = "only root can make a second user";
      return;
    }
    name = "pwtest" + std::to_string(::getpid());
    // One change of the user list at a time: tests run side by side.
    const std::string add =
        "flock /tmp/purrwick-test-users.lock useradd --system "
        "--no-create-home --user-group --shell /bin/false " +
        name + " >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) {
      why_not = "useradd could not make " + name;
      name.clear();
      return;
    }
    FILE* id = ::popen(("id -u " + name + " && id -g " + name).c_str(), "r");
    if (!id || std::fscanf(id, "%u %u", &uid, &gid) != 2) why_not = "no uid for " + name;
    if (id) ::pclose(id);
  }
  ~OtherUser() {
    if (!name.empty()) {
      (void)std::system(
          ("flock /tmp/purrwick-test-users.lock userdel " + name + " >/dev/null 2>&1").c_str());
    }
  }
  bool usable() const { return why_not.empty(); }
  // Runs the work as this user in a child process; its exit code.
  template <class Work>
  int as(Work work) const {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(90);
      _exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// A mount made for the test and undone after it: only root can make one.
struct Mount {
  fs::path at;
  std::string why_not;
  Mount(const fs::path& where, const std::string& how) : at(where) {
    if (::geteuid() != 0) {
      why_not = "only root can mount";
      return;
    }
    if (std::system((how + " >/dev/null 2>&1").c_str()) != 0) why_not = "could not: " + how;
  }
  ~Mount() {
    if (why_not.empty()) (void)std::system(("umount " + at.string() + " >/dev/null 2>&1").c_str());
  }
  bool usable() const { return why_not.empty(); }
};

Mount read_only(const fs::path& folder) {
  const std::string f = folder.string();
  return Mount(folder, "mount --bind " + f + " " + f + " && mount -o remount,bind,ro " + f +
                           " || { umount " + f + "; false; }");
}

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

// A config folder and a private runtime folder of the test's own.
struct Places {
  Folder root;
  InstancePlace on(const std::string& display) const {
    fs::create_directories(root.path / "run");
    fs::permissions(root.path / "run", fs::perms::owner_all);
    return {(root.path / "config").string(), (root.path / "run").string(), display};
  }
};

// A program that runs for the test's own config folder on the display, serving into `inbox`.
struct Running {
  Places places;
  Inbox inbox;
  InstanceClaim first;
  explicit Running(const std::string& display)
      : first(claim_instance(places.on(display), {"purrwick"}, 1s)) {
    EXPECT_EQ(first.outcome, Outcome::First) << first.error;
    if (first.server) first.server->serve(inbox.sink());
  }
};

// A connection to the socket, -1 when it is not let in: at once, or (waiting) once the listener
// has taken it from its queue.
int connect_to(const std::string& path, bool wait = false) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | (wait ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends raw bytes to the socket and returns the reply up to the end of the connection, waiting
// at most 10 s.
std::string raw_handover(const std::string& path, const std::string& bytes) {
  const int fd = connect_to(path, true);
  if (fd < 0) return "(no connection)";
  (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[64];
  pollfd p{fd, POLLIN, 0};
  for (ssize_t n = 1; n > 0 && ::poll(&p, 1, 10000) == 1;) {
    n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) reply.append(buffer, n);
  }
  ::close(fd);
  return reply;
}

template <class F>
auto timed(F f) {
  const auto start = SteadyClock::now();
  auto result = f();
  return std::pair{std::move(result), SteadyClock::now() - start};
}

TEST(RuntimeFolder, OnlyAPrivateFolderOfTheUsersOwn) {
  SavedEnv saved("XDG_RUNTIME_DIR");
  Folder runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  auto folder = runtime_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, (runtime.path / "purrwick").string());
  EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);

  Folder open_to_all(fs::perms::all);
  ::setenv("XDG_RUNTIME_DIR", open_to_all.path.c_str(), 1);
  EXPECT_FALSE(runtime_folder());
  ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_FALSE(runtime_folder());
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(runtime_folder());
}

TEST(Instance, ALaterStartHandsItsArgumentsToTheFirst) {
  Running running(":7");
  auto& [places, inbox, first] = running;
  EXPECT_TRUE(fs::exists(places.root.path / "config" / "instance.lock"));
  EXPECT_EQ(fs::path(first.server->socket_path()).parent_path(), places.root.path / "run");

  auto second = claim_instance(places.on(":7.0"), {"purrwick", "--settings"}, 5s);
  EXPECT_EQ(second.outcome, Outcome::HandedOver) << second.error;
  EXPECT_FALSE(second.server);
  auto third = claim_instance(places.on(":7"), {"purrwick"}, 5s);
  EXPECT_EQ(third.outcome, Outcome::HandedOver) << third.error;
  EXPECT_EQ(inbox.wait_for(2),
            (std::vector<std::vector<std::string>>{{"purrwick", "--settings"}, {"purrwick"}}));
}

TEST(Instance, AStartOnAnotherDisplayEndsAtOnceNamingTheCatsDisplay) {
  Running running(":7");
  auto& [places, inbox, first] = running;
  // Another session of the same user, with its own runtime folder and none at all.
  for (InstancePlace elsewhere : {places.on(":8"), places.on("")}) {
    elsewhere.socket_folder = std::nullopt;
    auto [claim, took] = timed([&] { return claim_instance(elsewhere, {"purrwick"}, 5s); });
    EXPECT_EQ(claim.outcome, Outcome::OtherDisplay) << elsewhere.display;
    EXPECT_EQ(claim.display, ":7");
    EXPECT_FALSE(claim.server);
    EXPECT_LT(took, 2s);
  }
  // Another config folder is another program, on any display.
  Places other;
  EXPECT_EQ(claim_instance(other.on(":8"), {"purrwick"}, 1s).outcome, Outcome::First);
  EXPECT_TRUE(inbox.got.empty());
}

TEST(Instance, AKilledFirstLeavesNothingThatBlocksTheNextStart) {
  Places places;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto claim = claim_instance(places.on(":3"), {"purrwick"}, 1s);
    if (claim.outcome != Outcome::First) _exit(1);
    claim.server->serve({});
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(fs::is_empty(places.root.path / "run"));  // its socket, left behind

  // Started on another display, the next start is the program all the same: the record in the
  // lock file is a dead program's.
  Inbox inbox;
  auto next = claim_instance(places.on(":4"), {"purrwick"}, 1s);
  ASSERT_EQ(next.outcome, Outcome::First) << next.error;
  next.server->serve(inbox.sink());
  auto later = claim_instance(places.on(":4"), {"purrwick", "--settings"}, 5s);
  EXPECT_EQ(later.outcome, Outcome::HandedOver) << later.error;
  EXPECT_EQ(inbox.wait_for(1).size(), 1u);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(Instance, AFirstThatDoesNotAnswerIsWaitedForOnlySoLong) {
  Places places;
  auto first = claim_instance(places.on(":4"), {"purrwick"}, 1s);
  ASSERT_EQ(first.outcome, Outcome::First);  // holds the lock, never serves
  auto [second, took] = timed([&] { return claim_instance(places.on(":4"), {"purrwick"}, 300ms); });
  EXPECT_EQ(second.outcome, Outcome::Unanswered);
  EXPECT_EQ(second.error, "the running program did not answer");
  EXPECT_GE(took, 300ms);
  EXPECT_FALSE(second.server);
}

TEST(Instance, WhatIsNotAHandoverIsRefusedAndNotActedOn) {
  Running running(":5");
  auto& [places, inbox, first] = running;
  const std::string path = first.server->socket_path();
  for (const std::string& bytes : {"--settings"s, "\xff\0"s, ""s, std::string(70000, 'a') + '\0'}) {
    EXPECT_EQ(raw_handover(path, bytes), "refused\n") << bytes.size() << " bytes";
  }
  EXPECT_EQ(raw_handover(path, "purrwick\0--settings\0"s), "ok\n");
  EXPECT_EQ(inbox.wait_for(1), (std::vector<std::vector<std::string>>{{"purrwick", "--settings"}}));
}

TEST(Instance, AnOverLongCommandLineIsRefusedAtOnce) {
  Running running(":5");
  auto& [places, inbox, first] = running;
  auto [claim, took] = timed([&] {
    return claim_instance(places.on(":5"), {"purrwick", std::string(70000, 'a')}, 10s);
  });
  EXPECT_EQ(claim.outcome, Outcome::Unanswered);
  EXPECT_EQ(claim.error, "the running program refused the command line");
  EXPECT_LT(took, 5s);
  EXPECT_TRUE(inbox.got.empty());
}

TEST(Instance, SilentConnectionsDoNotHoldUpARealStart) {
  Running running(":6");
  auto& [places, inbox, first] = running;
  std::vector<int> silent;
  for (int i = 0; i < 25; ++i) {
    silent.push_back(connect_to(first.server->socket_path(), true));
    ASSERT_GE(silent.back(), 0) << i;
  }
  // Less patience than one silent connection is given to speak.
  auto real = claim_instance(places.on(":6"), {"purrwick", "--settings"}, 1500ms);
  EXPECT_EQ(real.outcome, Outcome::HandedOver) << real.error;
  EXPECT_EQ(inbox.wait_for(1), (std::vector<std::vector<std::string>>{{"purrwick", "--settings"}}));
  // Each silent one is turned away on its own deadline.
  pollfd p{silent.back(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  char reply[16] = {};
  EXPECT_EQ(std::string(reply, std::max<ssize_t>(0, ::read(silent.back(), reply, sizeof reply))),
            "refused\n");
  for (int fd : silent) ::close(fd);
}

TEST(Instance, AStoppedFirstGetsAPromptAnswerAndLaterActsOnNoStartThatGaveUp) {
  Places places;
  int ready[2], handed[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(handed), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto claim = claim_instance(places.on(":2"), {"purrwick"}, 1s);
    if (claim.outcome != Outcome::First) _exit(1);
    claim.server->serve([&](std::vector<std::string> args) {
      const std::string line = args.back() + "\n";
      (void)!::write(handed[1], line.data(), line.size());
    });
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(::kill(child, SIGSTOP), 0);
  // The stop reaches the child's threads a moment after kill returns: until every one of them
  // has stopped, its server can still take the next start.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));

  // Its queue takes the first start, which waits for an answer only so long.
  auto [queued, took] = timed([&] {
    return claim_instance(places.on(":2"), {"p", "gone-1"}, 300ms);
  });
  EXPECT_EQ(queued.outcome, Outcome::Unanswered);
  EXPECT_LT(took, 2s);
  // With its queue full, a start is not let in, and still answers as promptly.
  const std::string socket = fs::directory_iterator(places.root.path / "run")->path();
  std::vector<int> filling;
  for (int fd; filling.size() < 256 && (fd = connect_to(socket)) >= 0;) filling.push_back(fd);
  EXPECT_LT(filling.size(), 256u) << "the queue never filled";
  auto [shut_out, took2] = timed([&] {
    return claim_instance(places.on(":2"), {"p", "gone-2"}, 300ms);
  });
  EXPECT_EQ(shut_out.outcome, Outcome::Unanswered);
  EXPECT_LT(took2, 2s);
  for (int fd : filling) ::close(fd);

  // Going on, it drops what the starts that gave up had sent, and takes the next start's.
  ASSERT_EQ(::kill(child, SIGCONT), 0);
  auto live = claim_instance(places.on(":2"), {"p", "live"}, 10s);
  EXPECT_EQ(live.outcome, Outcome::HandedOver) << live.error;
  std::string got;
  pollfd p{handed[0], POLLIN, 0};
  while (got.find("live\n") == std::string::npos && ::poll(&p, 1, 10000) == 1) {
    char buffer[64];
    const ssize_t n = ::read(handed[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, n);
  }
  EXPECT_EQ(got, "live\n");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], handed[0], handed[1]}) ::close(fd);
}

TEST(Instance, AnEndingProgramTakesNoStartThatThenBecomesTheNext) {
  Running running(":9");
  auto& [places, inbox, first] = running;
  first.server->stop_accepting();
  EXPECT_FALSE(fs::exists(first.server->socket_path()));

  // The later start waits while the ending program still holds the lock ...
  auto later = std::async(std::launch::async, [&] {
    return claim_instance(places.on(":9"), {"purrwick", "--settings"}, 10s);
  });
  EXPECT_EQ(later.wait_for(500ms), std::future_status::timeout);
  // ... and is the program once it has gone.
  first.server.reset();
  ASSERT_EQ(later.wait_for(10s), std::future_status::ready);
  auto next = later.get();
  EXPECT_EQ(next.outcome, Outcome::First) << next.error;
  EXPECT_TRUE(inbox.got.empty());
}

// A second user of the machine plants something at the path the program once fell back to
// when it had no private runtime folder; with or without one, two starts make one program.
TEST(Instance, WhatAnotherUserPlantsLeavesOneProgram) {
  OtherUser other;
  if (!other.usable()) GTEST_SKIP() << other.why_not;
  SavedEnv saved("XDG_RUNTIME_DIR");
  const fs::path planted = "/tmp/purrwick-" + std::to_string(::geteuid());
  const bool free_to_plant = !fs::exists(fs::symlink_status(planted));
  Folder others_runtime(fs::perms::owner_all);
  ::chown(others_runtime.path.c_str(), other.uid, other.gid);
  Folder shared_runtime(fs::perms::owner_all | fs::perms::group_all);

  struct Plant {
    const char* name;
    int (*make)(const char* path);
  } plants[] = {
      {"a folder", [](const char* p) { return ::mkdir(p, 0777) == 0 ? 0 : 1; }},
      {"a link", [](const char* p) { return ::symlink("/tmp", p) == 0 ? 0 : 1; }},
      {"a file",
       [](const char* p) {
         const int fd = ::open(p, O_CREAT | O_EXCL | O_WRONLY, 0666);
         return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
       }},
  };
  struct Runtime {
    const char* name;
    const char* value;
  } runtimes[] = {
      {"no runtime folder", nullptr},
      {"another user's", others_runtime.path.c_str()},
      {"open to the group", shared_runtime.path.c_str()},
  };
  for (const auto& plant : plants) {
    if (free_to_plant) {
      ASSERT_EQ(other.as([&] { return plant.make(planted.c_str()); }), 0) << plant.name;
    }
    for (const auto& runtime : runtimes) {
      SCOPED_TRACE(std::string(plant.name) + ", " + runtime.name);
      if (runtime.value)
        ::setenv("XDG_RUNTIME_DIR", runtime.value, 1);
      else
        ::unsetenv("XDG_RUNTIME_DIR");
      Folder config;
      const InstancePlace place{config.path.string(), runtime_folder(), ":0"};
      EXPECT_FALSE(place.socket_folder);
      Inbox inbox;
      auto first = claim_instance(place, {"purrwick"}, 1s);
      ASSERT_EQ(first.outcome, Outcome::First) << first.error;
      EXPECT_EQ(first.error, "");
      first.server->serve(inbox.sink());
      auto second = claim_instance(place, {"purrwick", "--settings"}, 5s);
      EXPECT_EQ(second.outcome, Outcome::HandedOver) << second.error;
      EXPECT_EQ(inbox.wait_for(1).size(), 1u);
    }
    if (free_to_plant) fs::remove(planted);
  }
}

// Only the user makes files in the config folder; where something else stands at the lock's
// path, the start ends rather than run without the lock.
TEST(Instance, ALockPathThatIsNotTheUsersOwnFileStopsTheStart) {
  OtherUser other;
  struct Case {
    const char* name;
    bool needs_other_user;
    void (*make)(const fs::path& lock, const OtherUser& other);
  } cases[] = {
      {"a folder", false, [](const fs::path& p, const OtherUser&) { fs::create_directory(p); }},
      {"a link", false,
       [](const fs::path& p, const OtherUser&) { fs::create_symlink("/tmp/x", p); }},
      {"a pipe", false, [](const fs::path& p, const OtherUser&) { ::mkfifo(p.c_str(), 0600); }},
      {"another user's file", true,
       [](const fs::path& p, const OtherUser& o) {
         const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0600);
         ::close(fd);
         ::chown(p.c_str(), o.uid, o.gid);
       }},
  };
  for (const auto& c : cases) {
    if (c.needs_other_user && !other.usable()) {
      std::printf("not tried: %s (%s)\n", c.name, other.why_not.c_str());
      continue;
    }
    Places places;
    const InstancePlace place = places.on(":1");
    fs::create_directories(place.config_folder);
    c.make(fs::path(place.config_folder) / "instance.lock", other);
    auto claim = claim_instance(place, {"purrwick"}, 1s);
    EXPECT_EQ(claim.outcome, Outcome::Blocked) << c.name << ": " << claim.error;
    EXPECT_FALSE(claim.server) << c.name;
  }
}

TEST(Instance, AnotherUsersHandoverGetsNoAnswer) {
  OtherUser other;
  if (!other.usable()) GTEST_SKIP() << other.why_not;
  Places places;
  // Passable to the other user, not changeable by them.
  fs::permissions(places.root.path,
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  Inbox inbox;
  auto first = claim_instance(places.on(":6"), {"purrwick"}, 1s);
  ASSERT_EQ(first.outcome, Outcome::First);
  first.server->serve(inbox.sink());
  const std::string path = first.server->socket_path();
  // Reachable, so that only the check of the peer stands.
  fs::permissions(places.root.path / "run", fs::perms::all);
  ::chmod(path.c_str(), 0777);
  EXPECT_EQ(other.as([&] { return raw_handover(path, "purrwick\0--settings\0"s) == "" ? 0 : 1; }),
            0);
  EXPECT_EQ(raw_handover(path, "purrwick\0"s), "ok\n");
  EXPECT_EQ(inbox.wait_for(1), (std::vector<std::vector<std::string>>{{"purrwick"}}));
}

// A config folder that cannot be written (a read-only mount, or a folder its user made
// read-only) still makes one program: the lock needs no write access, an instance.lock already
// there is taken read-only, and later starts find where the program listens in the runtime
// folder.
TEST(Instance, AFolderThatCannotBeWrittenStillMakesOneProgram) {
  OtherUser other;
  for (const bool lock_there : {false, true}) {
    for (const bool mounted : {true, false}) {
      SCOPED_TRACE(std::string(mounted ? "a read-only mount" : "read-only for its user") +
                   (lock_there ? ", instance.lock there" : ", no instance.lock"));
      if (!mounted && !other.usable()) {
        std::printf("not tried: a folder its user made read-only (%s)\n", other.why_not.c_str());
        continue;
      }
      Places places;
      const fs::path config = places.root.path / "config";
      fs::create_directories(config);
      fs::create_directories(places.root.path / "run");
      if (lock_there) std::ofstream(config / "instance.lock") << "";
      // Each step as a number, so that it can be told from a child run as the other user.
      const auto run = [&]() -> int {
        const InstancePlace place{config.string(), (places.root.path / "run").string(), ":1"};
        Inbox inbox;
        auto first = claim_instance(place, {"purrwick"}, 1s);
        if (first.outcome != Outcome::First) return 10 + static_cast<int>(first.outcome);
        if (first.error.find("later starts find it there") == std::string::npos) return 20;
        first.server->serve(inbox.sink());
        auto second = claim_instance(place, {"purrwick", "--settings"}, 5s);
        if (second.outcome != Outcome::HandedOver) return 30 + static_cast<int>(second.outcome);
        if (inbox.wait_for(1).size() != 1) return 40;
        InstancePlace elsewhere = place;
        elsewhere.display = ":2";
        auto third = claim_instance(elsewhere, {"purrwick"}, 5s);
        if (third.outcome != Outcome::OtherDisplay || third.display != ":1")
          return 50 + static_cast<int>(third.outcome);
        return 0;
      };
      if (mounted) {
        Mount ro = read_only(config);
        if (!ro.usable()) {
          std::printf("not tried: %s\n", ro.why_not.c_str());
          continue;
        }
        EXPECT_EQ(run(), 0);
      } else {
        fs::permissions(places.root.path, fs::perms::owner_all | fs::perms::others_exec);
        for (const fs::path& p : {config, places.root.path / "run", config / "instance.lock"})
          ::chown(p.c_str(), other.uid, other.gid);
        // As `chmod -R a-w` leaves them.
        fs::permissions(config, fs::perms::owner_read | fs::perms::owner_exec);
        if (lock_there) fs::permissions(config / "instance.lock", fs::perms::owner_read);
        EXPECT_EQ(other.as(run), 0);
      }
    }
  }
}

// A lock file that takes no record (a full disk) is said at once, and later starts still find
// the program through the runtime folder.
TEST(Instance, AFullDiskIsSaidAndTheProgramIsStillFound) {
  Places places;
  const fs::path config = places.root.path / "config";
  fs::create_directories(config);
  Mount small(config, "mount -t tmpfs -o size=64k,mode=0700 tmpfs " + config.string());
  if (!small.usable()) GTEST_SKIP() << small.why_not;
  {
    std::ofstream filler(config / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
  }
  Inbox inbox;
  const InstancePlace place = places.on(":3");
  auto first = claim_instance(place, {"purrwick"}, 1s);
  ASSERT_EQ(first.outcome, Outcome::First) << first.error;
  EXPECT_NE(first.error.find("No space left on device"), std::string::npos) << first.error;
  first.server->serve(inbox.sink());
  auto [second, took] = timed([&] {
    return claim_instance(place, {"purrwick", "--settings"}, 5s);
  });
  EXPECT_EQ(second.outcome, Outcome::HandedOver) << second.error;
  EXPECT_LT(took, 2s);
  EXPECT_EQ(inbox.wait_for(1).size(), 1u);
  EXPECT_EQ(claim_instance(places.on(":4"), {"purrwick"}, 5s).outcome, Outcome::OtherDisplay);
  // Ending, it says so there too.
  first.server->stop_accepting();
  auto meets_quitting = claim_instance(place, {"purrwick"}, 0ms, QuitWait{200ms, {}});
  EXPECT_EQ(meets_quitting.error, "the running program is quitting and has still not ended");
  first.server.reset();
  fs::remove(config / "filler");
  // With room again, the next program writes its record where it belongs.
  auto next = claim_instance(place, {"purrwick"}, 1s);
  ASSERT_EQ(next.outcome, Outcome::First) << next.error;
  EXPECT_EQ(next.error, "");
}

// The config folder is only as safe as the folders it stands in: one another user made, a
// link, or one another user can change the contents of is refused; a shared folder with the
// sticky bit (as /tmp) may hold the user's own folder.
TEST(Instance, AConfigFolderAnotherUserCouldChangeIsRefused) {
  OtherUser other;
  struct Setup {
    fs::path anchor, config, others;
    const OtherUser& other;
    void own(const fs::path& p) const { ::lchown(p.c_str(), other.uid, other.gid); }
  };
  const auto shared = [](const Setup& s, fs::perms perms) {
    fs::create_directories(s.anchor);
    fs::permissions(s.anchor, perms);
  };
  constexpr auto sticky = fs::perms::all | fs::perms::sticky_bit;
  struct Case {
    const char* name;
    bool needs_other_user;
    std::function<void(const Setup&)> make;
    bool refused;
    bool below_home = false;  // the config folder is anchor/.config/app..., else anchor/app...
  } cases[] = {
      {"made first by another user in a shared sticky folder", true,
       [&](const Setup& s) {
         shared(s, sticky);
         fs::create_directory(s.config);
         s.own(s.config);
       },
       true},
      {"a link another user planted in a shared sticky folder", true,
       [&](const Setup& s) {
         shared(s, sticky);
         fs::create_directories(s.others);
         s.own(s.others);
         fs::create_directory_symlink(s.others, s.config);
         s.own(s.config);
       },
       true},
      {"the user's own, open to all", false,
       [&](const Setup& s) {
         shared(s, fs::perms::owner_all);
         fs::create_directory(s.config);
         fs::permissions(s.config, fs::perms::all);
       },
       true},
      {"in a shared folder without the sticky bit", false,
       [&](const Setup& s) { shared(s, fs::perms::all); }, true},
      {"another user's link on the way from the home folder", true,
       [&](const Setup& s) {
         shared(s, fs::perms::owner_all);
         fs::create_directories(s.others);
         fs::create_directory_symlink(s.others, s.anchor / ".config");
         s.own(s.anchor / ".config");
       },
       true, true},
      {"the user's own link on the way to another user's folder", true,
       [&](const Setup& s) {
         shared(s, fs::perms::owner_all);
         fs::create_directories(s.others);
         s.own(s.others);
         fs::create_directory_symlink(s.others, s.anchor / ".config");
       },
       true, true},
      {"the user's own link on the way to a folder of their own (a dotfile manager's)", false,
       [&](const Setup& s) {
         shared(s, fs::perms::owner_all);
         fs::create_directories(s.others);
         fs::permissions(s.others, fs::perms::owner_all);
         fs::create_directory_symlink(s.others, s.anchor / ".config");
       },
       false, true},
      {"another user's folder on the way from the home folder", true,
       [&](const Setup& s) {
         shared(s, fs::perms::owner_all);
         fs::create_directory(s.anchor / ".config");
         s.own(s.anchor / ".config");
       },
       true, true},
      {"made now in a shared sticky folder", false, [&](const Setup& s) { shared(s, sticky); },
       false},
      {"made now below the home folder", false,
       [&](const Setup& s) { shared(s, fs::perms::owner_all); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_other_user && !other.usable()) {
      std::printf("not tried: %s (%s)\n", c.name, other.why_not.c_str());
      continue;
    }
    Places places;
    const fs::path anchor = places.root.path / "shared";
    const fs::path config = c.below_home ? anchor / ".config" / "app.purrwick.desktop"
                                         : anchor / "app.purrwick.desktop";
    const Setup setup{anchor, config, places.root.path / "others", other};
    c.make(setup);
    InstancePlace place = places.on(":1");
    place.config_folder = config.string();
    place.config_anchor = anchor.string();
    auto claim = claim_instance(place, {"purrwick"}, 1s);
    if (c.refused) {
      EXPECT_EQ(claim.outcome, Outcome::Blocked) << claim.error;
      EXPECT_FALSE(claim.server);
      EXPECT_FALSE(fs::exists(setup.others / "instance.lock"));
      continue;
    }
    ASSERT_EQ(claim.outcome, Outcome::First) << claim.error;
    const auto made = fs::symlink_status(config);
    EXPECT_EQ(made.type(), fs::file_type::directory);
    EXPECT_EQ(made.permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(config / "instance.lock"));
  }
}

// A start that meets a program on its way out says so, waits for it (past its patience for an
// answer, as long as the program is still going, within a bound) and is then the program.
TEST(Instance, AStartMeetingAQuittingProgramWaitsForItAndIsTheNext) {
  Running running(":9");
  auto& [places, inbox, first] = running;
  first.server->stop_accepting();

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::chrono::milliseconds> told;
  QuitWait waits;
  waits.say = [&](std::chrono::milliseconds patience) {
    std::lock_guard l(m);
    told.push_back(patience);
    cv.notify_all();
  };
  // Within the bound it gives up, saying why.
  waits.patience = 200ms;
  auto gave_up = claim_instance(places.on(":9"), {"purrwick"}, 0ms, waits);
  EXPECT_EQ(gave_up.outcome, Outcome::Unanswered);
  EXPECT_EQ(gave_up.error, "the running program is quitting and has still not ended");
  EXPECT_EQ(told, std::vector<std::chrono::milliseconds>{200ms});

  told.clear();
  waits.patience = 60s;
  auto later = std::async(std::launch::async, [&] {
    return claim_instance(places.on(":8"), {"purrwick", "--settings"}, 0ms, waits);
  });
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return !told.empty(); }));
  }
  EXPECT_EQ(later.wait_for(0s), std::future_status::timeout);
  first.server.reset();
  ASSERT_EQ(later.wait_for(10s), std::future_status::ready);
  auto next = later.get();
  EXPECT_EQ(next.outcome, Outcome::First) << next.error;
  EXPECT_EQ(told, std::vector<std::chrono::milliseconds>{60s});
  EXPECT_TRUE(inbox.got.empty());
}

}  // namespace
}  // namespace purrwick::testing
