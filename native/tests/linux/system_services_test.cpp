// The Linux services of the shell: /proc, the XDG autostart entry, the link opener and the
// clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "linux/proc_machine.h"
#include "linux/system_clock.h"
#include "linux/xdg_autostart.h"
#include "linux/xdg_url_opener.h"

namespace purrwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace linux_platform;

// The process id keeps test programs running at the same time apart, and the static counter keeps
// the folders within one program apart: process 4242 gets purrwick-linux-4242-0, then
// purrwick-linux-4242-1.
struct TempFolder {
  fs::path path;
  TempFolder() {
    static int n = 0;
    path = fs::path(::testing::TempDir()) /
           ("purrwick-linux-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    // Process ids are reused, so a folder of this name may be left from an earlier run; its files
    // would mix with this test's.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() {
    // With an error_code these calls report failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

// Makes the missing parent folders too, so writing "10/status" also creates the folder "10". The
// stream is a temporary, closed at the end of its statement, so the text is in the file on return.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A file that is missing or cannot be opened reads as "", which lets a caller poll for a file that
// is yet to appear.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProcMachine, ReadsMemoryAndTheProcessesItMayInspect) {
  TempFolder proc;
  write(proc.path / "meminfo", "MemTotal:       16318672 kB\nMemFree:  1 kB\nMemAvailable:    8159336 kB\n");
  // Private memory is RssAnon plus VmSwap, here 100 + 20 = 120 kB; the file-backed RssFile is left
  // out.
  write(proc.path / "10/status", "Name:\tfirefox-esr\nRssAnon:\t  100 kB\nRssFile:\t5 kB\nVmSwap:\t20 kB\n");
  fs::create_symlink("/usr/lib/firefox-esr/firefox-esr", proc.path / "10/exe");
  write(proc.path / "11/status", "Name:\tkthreadd\n");  // a kernel thread: no image, no memory
  write(proc.path / "12/status", "Name:\ttool\nRssAnon:\t5 kB\n");
  // Linux adds " (deleted)" to the exe link once the program's file is unlinked, as after an
  // upgrade; the path is expected back without it.
  fs::create_symlink("/opt/app/tool (deleted)", proc.path / "12/exe");
  write(proc.path / "13/status", "Name:\tother user\nRssAnon:\t7 kB\n");  // exe unreadable
  // The real /proc also has folders whose names are not process ids.
  write(proc.path / "sys/status", "RssAnon: 1 kB\n");

  ProcMachine machine(proc.path.string());
  auto memory = machine.memory_status();
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->total_bytes, 16318672ull * 1024);
  EXPECT_EQ(memory->available_bytes, 8159336ull * 1024);

  auto processes = machine.process_memory();
  ASSERT_TRUE(processes);
  // The order of the result is not relied on: sorted by pid, index 0 is process 10 and index 1 is
  // process 12.
  std::sort(processes->begin(), processes->end(),
            [](auto& a, auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(processes->size(), 2u);
  EXPECT_EQ((*processes)[0].image_path, "/usr/lib/firefox-esr/firefox-esr");
  EXPECT_EQ((*processes)[0].private_bytes, 120u * 1024);
  EXPECT_EQ((*processes)[1].image_path, "/opt/app/tool");
  EXPECT_EQ((*processes)[1].private_bytes, 5u * 1024);
  EXPECT_EQ(machine.canonical_process_name("firefox-esr"), "firefox");

  // Without a readable folder both calls give no value, rather than zeros or an empty list.
  EXPECT_FALSE(ProcMachine((proc.path / "missing").string()).memory_status());
  EXPECT_FALSE(ProcMachine((proc.path / "missing").string()).process_memory());
}

TEST(ProcMachine, FindsThisProcessOnTheRealSystem) {
  ProcMachine machine;
  auto memory = machine.memory_status();
  ASSERT_TRUE(memory);
  EXPECT_GT(memory->total_bytes, memory->available_bytes);
  auto processes = machine.process_memory();
  ASSERT_TRUE(processes);
  auto self = std::find_if(processes->begin(), processes->end(),
                           [](auto& p) { return p.pid == static_cast<std::uint32_t>(::getpid()); });
  ASSERT_NE(self, processes->end());
  EXPECT_EQ(self->image_path, fs::read_symlink("/proc/self/exe").string());
  EXPECT_GT(self->private_bytes, 0u);
}

TEST(ProcMachine, TheAccountNameFallsBackToUser) {
  const char* saved_username = std::getenv("USERNAME");
  // Copied because the setenv and unsetenv calls below can invalidate the pointer from getenv.
  std::string keep = saved_username ? saved_username : "";
  ::unsetenv("USERNAME");
  ::setenv("USER", "jdoe", 1);
  EXPECT_EQ(ProcMachine().account_name(), "jdoe");
  ::setenv("USERNAME", "ann.lee", 1);
  EXPECT_EQ(ProcMachine().account_name(), "ann.lee");
  // A variable that was unset goes back to unset, not to an empty string.
  if (saved_username) ::setenv("USERNAME", keep.c_str(), 1); else ::unsetenv("USERNAME");
}

TEST(XdgAutostart, TheFolderComesFromTheEnvironment) {
  std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(xdg_autostart_folder(), "/x/config/autostart");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(xdg_autostart_folder(), "/home/u/.config/autostart");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  // With neither variable usable there is no folder to name, and the answer is empty.
  EXPECT_EQ(xdg_autostart_folder(), "");
  // Both variables are unset by now, so only a saved value has to be put back. The checks above
  // are EXPECT, not ASSERT, so a failure still reaches these lines.
  if (!config.empty()) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
}

TEST(XdgAutostart, TheExecLineNamesThePathAndNothingElse) {
  std::string entry = autostart_entry("/opt/my apps/purr\"wick $HOME `id` 100%\\x");
  EXPECT_NE(entry.find(R"(Exec="/opt/my apps/purr\\"wick \\$HOME \\`id\\` 100%%\\\\x")" "\n"),
            std::string::npos)
      << entry;
  // A line break in the path is written as backslash and n, so it cannot start another line of the
  // entry.
  EXPECT_NE(autostart_entry("/a\nb").find("Exec=\"/a\\nb\"\n"), std::string::npos);
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\nName=Purrwick\n"));
}

TEST(XdgAutostart, WritesReadsAndRemovesTheEntry) {
  TempFolder home;
  XdgAutostart autostart((home.path / "autostart").string());
  EXPECT_FALSE(autostart.enabled());
  EXPECT_TRUE(autostart.set(std::nullopt).ok());  // removing a missing entry succeeds

  auto program = autostart.program_path();
  ASSERT_TRUE(program.ok()) << program.error();
  EXPECT_EQ(*program, fs::read_symlink("/proc/self/exe").string());
  ASSERT_TRUE(autostart.set(*program).ok());
  // Setting again over an existing entry must succeed as well; the folder count below shows that
  // it leaves no second file.
  ASSERT_TRUE(autostart.set(*program).ok());
  EXPECT_TRUE(autostart.enabled());
  EXPECT_EQ(read(autostart.entry_path()), autostart_entry(*program));
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path / "autostart"), {}), 1);

  ASSERT_TRUE(autostart.set(std::nullopt).ok());
  EXPECT_FALSE(autostart.enabled());

  // An entry written by someone else counts, whatever it holds.
  write(autostart.entry_path(), "garbage");
  EXPECT_TRUE(autostart.enabled());
}

TEST(XdgAutostart, FailuresAreToldWithTheSystemsMessage) {
  TempFolder home;
  // A plain file in the middle of the path makes creating the folder fail with ENOTDIR, error 20.
  write(home.path / "blocked", "a file where the folder should be");
  XdgAutostart blocked((home.path / "blocked/autostart").string());
  auto st = blocked.set(std::string("/usr/bin/true"));
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().starts_with("could not open the autostart folder: ")) << st.error();
  EXPECT_NE(st.error().find("(os error 20)"), std::string::npos) << st.error();

  if (::geteuid() != 0) {  // root writes anywhere
    fs::create_directories(home.path / "ro/autostart");
    write(home.path / "ro/autostart/Purrwick.desktop", "x");
    // Without write permission on the folder, files in it can be neither created nor removed,
    // whatever their own permissions.
    fs::permissions(home.path / "ro/autostart", fs::perms::owner_read | fs::perms::owner_exec);
    XdgAutostart ro((home.path / "ro/autostart").string());
    auto write_error = ro.set(std::string("/usr/bin/true"));
    EXPECT_TRUE(write_error.error().starts_with("could not write the autostart entry: "));
    auto remove_error = ro.set(std::nullopt);
    EXPECT_EQ(remove_error.error(), "could not remove the autostart entry: Permission denied (os error 13)");
  }

  // The second constructor argument names the link to read in place of the process's own. An
  // unexpected success comes back as "(ok) " and the path, so the comparison fails and shows it.
  auto path_error = [&](const char* link) {
    auto r = XdgAutostart("", (home.path / link).string()).program_path();
    return r.ok() ? "(ok) " + *r : r.error();
  };
  EXPECT_EQ(path_error("none"), "No such file or directory (os error 2)");
  write(home.path / "data.txt", "text");
  fs::permissions(home.path / "data.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(home.path / "data.txt", home.path / "not-a-program");
  EXPECT_EQ(path_error("not-a-program"), "not running from an executable file");
  // A folder normally has execute bits too, so checking those alone would let it pass as a
  // program.
  fs::create_symlink(home.path, home.path / "a-folder");
  EXPECT_EQ(path_error("a-folder"), "not running from an executable file");
  fs::create_symlink("/tmp/purrwick-gone-program (deleted)", home.path / "gone");
  EXPECT_EQ(path_error("gone"), "not running from an executable file");
}

TEST(XdgUrlOpener, HandsTheLinkOverAsOneArgumentWithoutAShell) {
  TempFolder dir;
  fs::path opener = dir.path / "fake-open";
  write(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.out\"\n");
  fs::permissions(opener, fs::perms::owner_all);
  // Had a shell parsed this link, the & would split it and $(touch ...) would create the file
  // "pwned".
  std::string link = "https://x.example/?a=1&b=$(touch " + (dir.path / "pwned").string() +
                     ");`id` 'q' \"d\"";
  ASSERT_TRUE(XdgUrlOpener(opener.string()).open(link));
  fs::path out = dir.path / "fake-open.out";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The script runs on after open returns, and its redirection creates the file before printf
  // fills it, so the loop waits for content, not existence.
  while (read(out).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(read(out), "1|" + link);
  EXPECT_FALSE(fs::exists(dir.path / "pwned"));
  EXPECT_FALSE(XdgUrlOpener((dir.path / "missing").string()).open(link));
}

// Minutes since midnight of a local reading.
int minute_of_day(const LocalTime& t) { return t.hour * 60 + t.minute; }

TEST(SystemClock, LocalTimeFollowsAChangeOfZone) {
  // Reminders and bedtime go by the zone in force now, not the one the program started in.
  const char* before = getenv("TZ");
  std::optional<std::string> saved;
  if (before) saved = before;
  // One clock serves both zones, so a zone remembered from its construction would show as a shift
  // of 0.
  SystemClock clock;
  int shift = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {  // a reading pair may straddle a minute
    setenv("TZ", "UTC0", 1);
    const LocalTime utc = clock.local_now();
    // POSIX zone strings count westward, so JST-9 is nine hours ahead of UTC.
    setenv("TZ", "JST-9", 1);
    const LocalTime tokyo = clock.local_now();
    // Wraps across midnight: 20:00 UTC is 05:00 in Tokyo, 300 - 1200 = -900, and adding 1440 gives
    // 540.
    shift = ((minute_of_day(tokyo) - minute_of_day(utc)) % 1440 + 1440) % 1440;
    if (shift == 9 * 60) break;
  }
  if (saved) setenv("TZ", saved->c_str(), 1);
  else unsetenv("TZ");
  // Makes the C library take up the restored zone for the tests that follow.
  tzset();
  EXPECT_EQ(shift, 9 * 60);
}

}  // namespace
}  // namespace purrwick::testing
