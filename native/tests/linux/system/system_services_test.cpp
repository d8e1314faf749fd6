// The Linux services of the shell: /proc, the XDG autostart entry, the link opener and the
// clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "linux/system/proc_machine.h"
#include "linux/system/system_clock.h"
#include "linux/system/webkit_env.h"
#include "linux/system/xdg_autostart.h"
#include "linux/system/xdg_url_opener.h"

namespace purrwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace linux_platform;

// Gives a test a fresh, empty folder of its own. The process id keeps parallel test programs apart
// and the counter keeps two folders in one test apart.
struct TempFolder {
  fs::path path;
  TempFolder() {
    static int n = 0;
    path = fs::path(::testing::TempDir()) /
           ("purrwick-linux-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    // A folder left by an earlier process with the same id would otherwise add its files to this
    // test.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() {
    // With an error code both calls report instead of throwing, which matters in a destructor: an
    // exception there would end the whole test program.
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

// Creates the parent folders first, so a test can name "10/status" directly. The stream is a
// temporary and closes at the end of the statement, so the text is in the file before the next
// line runs. An existing file is replaced.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A file that is missing or can't be opened gives an empty string; fake_opener_output relies on
// this while it waits.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProcMachine, ReadsMemoryAndTheProcessesItMayInspect) {
  TempFolder proc;
  write(proc.path / "meminfo", "MemTotal:       16318672 kB\nMemFree:  1 kB\nMemAvailable:    8159336 kB\n");
  // Private memory is RssAnon plus VmSwap: 100 + 20 = 120 kB. RssFile is there to show that
  // file-backed pages are left out.
  write(proc.path / "10/status", "Name:\tfirefox-esr\nRssAnon:\t  100 kB\nRssFile:\t5 kB\nVmSwap:\t20 kB\n");
  fs::create_symlink("/usr/lib/firefox-esr/firefox-esr", proc.path / "10/exe");
  write(proc.path / "11/status", "Name:\tkthreadd\n");  // a kernel thread: no image, no memory
  write(proc.path / "12/status", "Name:\ttool\nRssAnon:\t5 kB\n");
  // The kernel adds " (deleted)" to the link of a program whose file was removed or replaced while
  // it ran. The suffix has to be cut, or the path would not match the program's name.
  fs::create_symlink("/opt/app/tool (deleted)", proc.path / "12/exe");
  write(proc.path / "13/status", "Name:\tother user\nRssAnon:\t7 kB\n");  // exe unreadable
  // A folder whose name is not a number is no process, even if it holds a status file.
  write(proc.path / "sys/status", "RssAnon: 1 kB\n");

  ProcMachine machine(proc.path.string());
  auto memory = machine.memory_status();
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->total_bytes, 16318672ull * 1024);
  EXPECT_EQ(memory->available_bytes, 8159336ull * 1024);

  auto processes = machine.process_memory();
  ASSERT_TRUE(processes);
  // Folders are listed in no fixed order, so the results are sorted by pid before they are checked
  // by index.
  std::sort(processes->begin(), processes->end(),
            [](auto& a, auto& b) { return a.pid < b.pid; });
  // Processes 10 and 12 remain; 11 and 13 have no exe link to name their image.
  ASSERT_EQ(processes->size(), 2u);
  EXPECT_EQ((*processes)[0].image_path, "/usr/lib/firefox-esr/firefox-esr");
  EXPECT_EQ((*processes)[0].private_bytes, 120u * 1024);
  EXPECT_EQ((*processes)[1].image_path, "/opt/app/tool");
  EXPECT_EQ((*processes)[1].private_bytes, 5u * 1024);
  EXPECT_EQ(machine.canonical_process_name("firefox-esr"), "firefox");

  // A missing /proc gives no value, so a caller can tell a failed reading from zero bytes or an
  // empty process list.
  EXPECT_FALSE(ProcMachine((proc.path / "missing").string()).memory_status());
  EXPECT_FALSE(ProcMachine((proc.path / "missing").string()).process_memory());
}

// Without arguments the machine reads the real /proc. The test's own process is the one entry it
// can count on finding, with a path it can read for itself.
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
  // Copied because the text getenv points to may change or go away once the variable is set again.
  // The pointer is used later just to tell unset from empty.
  std::string keep = saved_username ? saved_username : "";
  ::unsetenv("USERNAME");
  ::setenv("USER", "jdoe", 1);
  EXPECT_EQ(ProcMachine().account_name(), "jdoe");
  ::setenv("USERNAME", "ann.lee", 1);
  // USER is still "jdoe" here, so this shows that USERNAME wins when both are set.
  EXPECT_EQ(ProcMachine().account_name(), "ann.lee");
  if (saved_username) ::setenv("USERNAME", keep.c_str(), 1); else ::unsetenv("USERNAME");
}

TEST(ProcMachine, ProcessorTimesFromStat) {
  TempFolder proc;
  // Idle is 1000 + 20 (idle and iowait). The total is the first eight fields: 100 + 5 + 50 + 1000
  // + 20 + 3 + 2 + 1 = 1181. The ninth, 40, is guest time, and adding it would count it twice. The
  // cpu0 line must not be mixed in, as the first line already sums the processors.
  write(proc.path / "stat", "cpu  100 5 50 1000 20 3 2 1 40 0\ncpu0 1 1 1 1 1 1 1 1 0 0\n");
  // utime 14th and stime 15th field; the name may hold spaces and parentheses.
  write(proc.path / "10/stat", "10 (my (odd) app) S 1 10 10 0 -1 4194304 1 0 0 0 70 30 0 0 20 0");
  fs::create_symlink("/usr/bin/app", proc.path / "10/exe");
  // Neither 11 nor 12 has an exe link, yet 11 is to be dropped and 12 kept under its command name.
  // A missing link alone therefore can't decide what is a kernel thread.
  write(proc.path / "11/stat", "11 (kworker/0:1) I 2 0 0 0 -1 69238880 0 0 0 0 5 5 0 0 20 0");
  write(proc.path / "12/stat", "12 (Xorg) S 1 12 12 0 -1 4194560 1 0 0 0 8 2 0 0 20 0");
  write(proc.path / "13/stat", "13 (short) S 1");
  ProcMachine machine(proc.path.string());
  auto t = machine.system_times();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->idle, 1020u);
  EXPECT_EQ(t->total, 1181u);  // guest time is inside user time already
  auto times = machine.process_times();
  ASSERT_TRUE(times);
  std::sort(times->begin(), times->end(), [](auto& a, auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(times->size(), 2u);  // not the kernel thread, not the cut line
  EXPECT_EQ((*times)[0].image_path, "/usr/bin/app");
  // utime 70 plus stime 30, in the ticks of the stat file with no conversion.
  EXPECT_EQ((*times)[0].time, 100u);
  EXPECT_EQ((*times)[1].image_path, "Xorg");  // another user's: its command name
  EXPECT_EQ((*times)[1].time, 10u);
  EXPECT_FALSE(ProcMachine((proc.path / "missing").string()).system_times());
}

TEST(ProcMachine, PowerSupplies) {
  struct Supply {
    std::string name;
    std::map<std::string, std::string> files;
  };
  // Writes each supply as a folder of one-line files, as sysfs shows them, and returns a machine
  // that reads them. The folder must outlive the use of that machine, which holds just its path.
  auto machine_with = [](const TempFolder& sys, std::vector<Supply> supplies) {
    for (auto& s : supplies)
      for (auto& [file, text] : s.files) write(sys.path / "class/power_supply" / s.name / file, text + "\n");
    return ProcMachine("/proc", sys.path.string());
  };
  {
    TempFolder sys;  // a desktop: mains only, and a mouse's battery
    auto p = machine_with(sys, {{"AC", {{"type", "Mains"}, {"online", "1"}}},
                                {"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"},
                                                     {"capacity", "5"}}}}).power_status();
    ASSERT_TRUE(p);
    // A battery with scope "Device" powers a peripheral. If it counted, a desktop would seem to
    // run on a battery at 5 percent.
    EXPECT_FALSE(p->has_battery);
    EXPECT_TRUE(p->on_ac);
  }
  {
    TempFolder sys;  // two batteries discharging: the level and the time from both
    auto p = machine_with(sys, {{"AC", {{"type", "Mains"}, {"online", "0"}}},
                                {"BAT0", {{"type", "Battery"}, {"status", "Discharging"},
                                          {"capacity", "50"}, {"energy_now", "30000000"},
                                          {"energy_full", "50000000"}, {"power_now", "10000000"}}},
                                {"BAT1", {{"type", "Battery"}, {"status", "Discharging"},
                                          {"capacity", "20"}, {"energy_now", "10000000"},
                                          {"energy_full", "50000000"}, {"power_now", "10000000"}}}})
                 .power_status();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->has_battery);
    // Weighted by energy: (30 + 10) of (50 + 50) is 40 percent. The plain mean of the two
    // capacities would be 35.
    EXPECT_EQ(p->percent, 40);
    EXPECT_FALSE(p->on_ac);
    EXPECT_FALSE(p->charging);
    // The energy left over the joint draw: 40000000 / 20000000 is 2 hours, or 7200 seconds.
    EXPECT_EQ(p->seconds_left, 7200u);
  }
  {
    TempFolder sys;  // charging by charge counters, no mains supply listed
    auto p = machine_with(sys, {{"BAT0", {{"type", "Battery"}, {"status", "Charging"},
                                          {"capacity", "77"}, {"charge_now", "1"}}}})
                 .power_status();
    ASSERT_TRUE(p);
    // With no full charge to divide by, the level comes from the capacity file.
    EXPECT_EQ(p->percent, 77);
    EXPECT_TRUE(p->charging);
    // A charging battery implies outside power, even when no mains supply is there to say so.
    EXPECT_TRUE(p->on_ac);
    // Time left has meaning while discharging, so it is empty here rather than zero.
    EXPECT_FALSE(p->seconds_left);
  }
  TempFolder none;
  auto p = ProcMachine("/proc", none.path.string()).power_status();
  // No supplies at all is a valid answer, a machine without a battery, and not a failure.
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->has_battery);
}

TEST(ProcMachine, LocalDisksOnly) {
  TempFolder proc, sys, mounts;
  // The folders really exist because the sizes are asked of the file system they lie on; the table
  // decides just which of them are asked.
  for (const char* d : {"root", "home dir", "stick", "net", "fuse", "snap", "bind"})
    fs::create_directories(mounts.path / d);
  auto m = [&](const char* d) { return (mounts.path / d).string(); };
  // Fields in mountinfo are separated by spaces, so the kernel writes a space inside a path as the
  // octal escape \040.
  auto escaped = [](std::string p) {
    std::string out;
    for (char c : p) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
  };
  std::string table =
      "27 1 254:0 / " + m("root") + " rw - ext4 /dev/vda rw\n" +
      "28 27 254:1 / " + escaped(m("home dir")) + " rw - xfs /dev/vdb1 rw\n" +
      "29 27 8:16 / " + m("stick") + " rw - vfat /dev/sdb rw\n" +
      "30 27 0:50 / " + m("net") + " rw - nfs4 server:/export rw\n" +
      "31 27 0:51 / " + m("fuse") + " rw - fuse.sshfs /dev/fuse rw\n" +
      "32 27 7:0 / " + m("snap") + " ro - squashfs /dev/loop0 ro\n" +
      "33 27 254:0 /var " + m("bind") + " rw - ext4 /dev/vda rw\n" +
      "21 27 0:20 / /proc rw - proc proc rw\n";
  write(proc.path / "self/mountinfo", table);
  // The stick has a local file system type, vfat, so this flag is what rules it out.
  write(sys.path / "dev/block/8:16/removable", "1\n");
  // On a real system the entry for a partition links into the device tree, and ".." leads from the
  // partition to its disk, which is where the removable flag is kept.
  write(sys.path / "dev/block/254:1/../removable", "0\n");
  ProcMachine machine(proc.path.string(), sys.path.string());
  auto volumes = machine.local_volumes();
  std::vector<std::string> names;
  for (auto& v : volumes) {
    names.push_back(v.mount_point);
    EXPECT_GT(v.total_bytes, 0u);
    EXPECT_LE(v.free_bytes, v.total_bytes);
  }
  // The bind mount of the same device counts once, under the first mount point.
  std::vector<std::string> want = {m("bind"), m("home dir")};
  // "First" means first by path, not by place in the table: root is listed before bind, but bind
  // sorts before root and so stands for device 254:0.
  if (m("root") < m("bind")) want[0] = m("root");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
  // \040 becomes a space and \134 a backslash. "\9" is not three octal digits, so it stays as it
  // is.
  EXPECT_EQ(unescape_mount_path("/a\\040b\\134c\\9"), "/a b\\c\\9");
}

TEST(ProcMachine, LocalDisksByFileSystemType) {
  struct Case {
    const char* type;
    bool local;
  };
  // The whole type must match: "zfs.x" is refused although it begins with a local type. The fuse
  // types are refused even where a disk may lie behind them.
  for (const Case& c : {Case{"ext4", true}, Case{"xfs", true}, Case{"btrfs", true},
                        Case{"zfs", true}, Case{"vfat", true}, Case{"nfs4", false},
                        Case{"cifs", false}, Case{"fuse.sshfs", false}, Case{"fuseblk", false},
                        Case{"squashfs", false}, Case{"iso9660", false}, Case{"tmpfs", false},
                        Case{"overlay", false}, Case{"proc", false}, Case{"zfs.x", false}}) {
    EXPECT_EQ(is_local_disk_type(c.type), c.local) << c.type;
  }

  // A pool's datasets and btrfs subvolumes name no device node of their own, and btrfs numbers
  // its mounts itself: the stick is known removable by its device node only.
  TempFolder sys;
  fs::create_directories(sys.path / "devices/usb/sdc/sdc1");
  // The flag sits on the disk, sdc, while the mount names the partition sdc1, so the lookup has to
  // go up one folder.
  write(sys.path / "devices/usb/sdc/removable", "1\n");
  fs::create_directories(sys.path / "devices/pci/nvme0n1/nvme0n1p2");
  write(sys.path / "devices/pci/nvme0n1/removable", "0\n");
  fs::create_directories(sys.path / "class/block");
  // The link is relative to class/block, so "../../" leads back to the top of the fake /sys.
  // Following it is the way from the name /dev/sdc1 to its disk.
  fs::create_symlink("../../devices/usb/sdc/sdc1", sys.path / "class/block/sdc1");
  fs::create_symlink("../../devices/pci/nvme0n1/nvme0n1p2", sys.path / "class/block/nvme0n1p2");
  const std::string table =
      "40 1 0:45 / / rw - zfs rpool/ROOT/debian rw,xattr\n"
      "41 40 0:46 / /home rw - zfs rpool/home rw,xattr\n"
      "42 40 0:33 /@data /data rw - btrfs /dev/nvme0n1p2 rw,ssd\n"
      "43 40 0:34 /@media /media/stick rw - btrfs /dev/sdc1 rw\n"
      "44 40 0:35 / /mnt/share rw - nfs4 server:/export rw\n"
      "45 40 0:36 / /run rw - tmpfs tmpfs rw\n"
      "46 40 0:37 / /var/lib/docker/x rw - overlay overlay rw\n"
      "47 40 0:38 / /mnt/fuse rw - fuseblk /dev/nvme0n1p3 rw\n";
  // The list is sorted by mount point: /data comes before /home although the table has them the
  // other way round. Two datasets of one pool both stay, as their sources differ.
  EXPECT_EQ(local_disk_mounts(table, sys.path.string()),
            (std::vector<DiskMount>{{"/", "rpool/ROOT/debian"},
                                    {"/data", "/dev/nvme0n1p2"},
                                    {"/home", "rpool/home"}}));
}

TEST(ProcMachine, FreeSpaceIsWhatTheUserCanStillWrite) {
  struct statvfs st {};
  st.f_bsize = 8192;
  st.f_frsize = 4096;
  st.f_blocks = 1000;
  st.f_bfree = 300;   // reserved blocks included
  st.f_bavail = 250;  // what df calls available
  // Sizes are block counts times f_frsize: 1000 * 4096 in total and 250 * 4096 free. Using f_bfree
  // would promise 50 blocks that an ordinary user can't write.
  const VolumeSpace v = volume_space("/", st);
  EXPECT_EQ(v.mount_point, "/");
  EXPECT_EQ(v.total_bytes, 1000u * 4096);
  EXPECT_EQ(v.free_bytes, 250u * 4096);
  st.f_frsize = 0;  // an old file system that tells only the block size
  // With f_frsize at zero the block size, 8192, takes its place; otherwise the disk would seem to
  // have no room at all.
  EXPECT_EQ(volume_space("/", st).free_bytes, 250u * 8192);
}

TEST(ProcMachine, UptimeAndTheDefaultRoute) {
  TempFolder proc;
  write(proc.path / "uptime", "90061.42 1234.00\n");
  const std::string header =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  // The destination is not zero and the mask is not empty, so this route reaches one network and
  // is no default route.
  write(proc.path / "net/route",
        header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
  write(proc.path / "net/ipv6_route",
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n");
  ProcMachine machine(proc.path.string());
  // The fraction is cut off, not rounded: 90061.42 gives 90061.
  EXPECT_EQ(machine.uptime_seconds(), 90061u);
  EXPECT_FALSE(machine.internet_connected());  // a local network only; a reject route on lo
  // Destination and mask are both zero, which makes this the default route. The same machine now
  // has to answer differently, so the tables must be read at each call and not kept.
  write(proc.path / "net/route",
        header + "wlan0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n");
  EXPECT_TRUE(machine.internet_connected());
  // With the IPv4 table gone, the IPv6 default route must be enough; a missing table counts as no
  // route and not as an error.
  fs::remove(proc.path / "net/route");
  write(proc.path / "net/ipv6_route",
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe800000000000000000000000000001 00000400 00000001 00000000 00450003 eth0\n");
  EXPECT_TRUE(machine.internet_connected());
  EXPECT_FALSE(ProcMachine((proc.path / "missing").string()).uptime_seconds());
}

TEST(ProcMachine, TheRealSystemAnswers) {
  ProcMachine machine;
  auto t = machine.system_times();
  ASSERT_TRUE(t);
  EXPECT_GT(t->total, t->idle);
  EXPECT_TRUE(machine.uptime_seconds());
  EXPECT_TRUE(machine.power_status());
  auto volumes = machine.local_volumes();
  // In a container the root may be an overlay, which is not listed, so finding it is no
  // requirement.
  auto root = std::find_if(volumes.begin(), volumes.end(), [](auto& v) { return v.mount_point == "/"; });
  struct statvfs st {};
  ASSERT_EQ(::statvfs("/", &st), 0);
  // The sizes are compared only if "/" is listed and some mount shows the top of its file system
  // there. The total is compared and not the free space, which can change between the two
  // readings.
  if (std::string(read("/proc/self/mountinfo")).find(" / / ") != std::string::npos && root != volumes.end()) {
    EXPECT_EQ(root->total_bytes, std::uint64_t(st.f_blocks) * st.f_frsize);
  }
}

// The match ignores case but needs the whole name: "Firefox-ESR" maps to "firefox", while
// "firefox-esr2" stays as it is. Unknown names and the empty name come back unchanged.
TEST(BrowserNames, LinuxImageNamesMapToTheTable) {
  struct Case {
    const char* image;
    const char* name;
  } cases[] = {
      {"firefox-esr", "firefox"},   {"firefox-bin", "firefox"},   {"chromium-browser", "chromium"},
      {"google-chrome", "chrome"},  {"brave-browser", "brave"},   {"vivaldi-bin", "vivaldi"},
      {"microsoft-edge", "msedge"}, {"Firefox-ESR", "firefox"},   {"chromium", "chromium"},
      {"opera", "opera"},           {"firefox-esr2", "firefox-esr2"}, {"gedit", "gedit"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(linux_platform::canonical_browser_name(c.image), c.name) << c.image;
}

TEST(XdgAutostart, TheFolderComesFromTheEnvironment) {
  // Both values are copied before the first setenv, since the pointers from getenv may not survive
  // it.
  std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(xdg_autostart_folder(), "/x/config/autostart");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(xdg_autostart_folder(), "/home/u/.config/autostart");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  // With neither variable there is no folder to name, and the result is empty rather than a path
  // relative to the working folder.
  EXPECT_EQ(xdg_autostart_folder(), "");
  // Both variables are unset by now, so one that was unset at the start needs nothing done.
  if (!config.empty()) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
}

TEST(XdgAutostart, TheExecLineNamesThePathAndNothingElse) {
  std::string entry = autostart_entry("/opt/my apps/purr\"wick $HOME `id` 100%\\x");
  // Two layers of escaping apply. Quoting puts a backslash before a quote, dollar sign, backtick
  // or backslash, and the desktop file's string rules then double each backslash. So a quote
  // becomes \\" and a single backslash becomes four. A percent sign is doubled because it would
  // otherwise start a field code.
  EXPECT_NE(entry.find(R"(Exec="/opt/my apps/purr\\"wick \\$HOME \\`id\\` 100%%\\\\x")" "\n"),
            std::string::npos)
      << entry;
  // A raw line break would end the Exec line and let the rest of the path stand as a line of its
  // own; it is written as \n instead.
  EXPECT_NE(autostart_entry("/a\nb").find("Exec=\"/a\\nb\"\n"), std::string::npos);
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\nName=Purrwick\n"));
}

TEST(XdgAutostart, WritesReadsAndRemovesTheEntry) {
  TempFolder home;
  XdgAutostart autostart((home.path / "autostart").string());
  EXPECT_FALSE(autostart.enabled());
  // The folder itself doesn't exist yet either, and that too counts as already removed.
  EXPECT_TRUE(autostart.set(std::nullopt).ok());  // removing a missing entry succeeds

  auto program = autostart.program_path();
  ASSERT_TRUE(program.ok()) << program.error();
  EXPECT_EQ(*program, fs::read_symlink("/proc/self/exe").string());
  ASSERT_TRUE(autostart.set(*program).ok());
  // Setting it again replaces the entry; the count of one file below also shows that nothing
  // temporary is left beside it.
  ASSERT_TRUE(autostart.set(*program).ok());
  EXPECT_TRUE(autostart.enabled());
  EXPECT_EQ(read(autostart.entry_path()), autostart_entry(*program));
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path / "autostart"), {}), 1);

  ASSERT_TRUE(autostart.set(std::nullopt).ok());
  EXPECT_FALSE(autostart.enabled());

  // An entry written by someone else counts, whatever it holds.
  write(autostart.entry_path(), "garbage");
  // enabled() asks whether the entry exists and does not compare it with what set() would write.
  EXPECT_TRUE(autostart.enabled());
}

TEST(XdgAutostart, FailuresAreToldWithTheSystemsMessage) {
  TempFolder home;
  write(home.path / "blocked", "a file where the folder should be");
  // The parent of this folder is a regular file, so the system answers "not a directory", which is
  // error 20 on Linux.
  XdgAutostart blocked((home.path / "blocked/autostart").string());
  auto st = blocked.set(std::string("/usr/bin/true"));
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().starts_with("could not open the autostart folder: ")) << st.error();
  EXPECT_NE(st.error().find("(os error 20)"), std::string::npos) << st.error();

  if (::geteuid() != 0) {  // root writes anywhere
    fs::create_directories(home.path / "ro/autostart");
    // The entry is there beforehand so that removing it has something to fail on. Deleting needs
    // write permission on the folder, not on the file.
    write(home.path / "ro/autostart/Purrwick.desktop", "x");
    fs::permissions(home.path / "ro/autostart", fs::perms::owner_read | fs::perms::owner_exec);
    XdgAutostart ro((home.path / "ro/autostart").string());
    // The existing entry is itself writable, so overwriting it in place would succeed. The
    // expected failure shows that set() has to create a new name in the folder.
    auto write_error = ro.set(std::string("/usr/bin/true"));
    EXPECT_TRUE(write_error.error().starts_with("could not write the autostart entry: "));
    auto remove_error = ro.set(std::nullopt);
    EXPECT_EQ(remove_error.error(), "could not remove the autostart entry: Permission denied (os error 13)");
  }

  auto path_error = [&](const char* link) {
    // The second argument replaces the link program_path() reads, so each case can point it at
    // something else.
    auto r = XdgAutostart("", (home.path / link).string()).program_path();
    return r.ok() ? "(ok) " + *r : r.error();
  };
  EXPECT_EQ(path_error("none"), "No such file or directory (os error 2)");
  write(home.path / "data.txt", "text");
  // No execute bit, so the target is a regular file but not a program.
  fs::permissions(home.path / "data.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(home.path / "data.txt", home.path / "not-a-program");
  EXPECT_EQ(path_error("not-a-program"), "not running from an executable file");
  // Folders usually carry execute bits, so checking those bits alone would accept this one.
  fs::create_symlink(home.path, home.path / "a-folder");
  EXPECT_EQ(path_error("a-folder"), "not running from an executable file");
  // ProcMachine cuts this suffix to get a name, but an autostart entry needs a file that can be
  // started at the next login, so here the path is refused.
  fs::create_symlink("/tmp/purrwick-gone-program (deleted)", home.path / "gone");
  EXPECT_EQ(path_error("gone"), "not running from an executable file");
}

// A stand-in for xdg-open at `path`: a shell script that writes what `report` prints (a
// printf's arguments) into the file beside it that fake_opener_output reads.
fs::path fake_opener(const fs::path& path, const std::string& report) {
  // The report goes into the script as shell text, so the caller must do the quoting. "$0" is the
  // script's own path, which puts the output beside it.
  write(path, "#!/bin/sh\nprintf " + report + " > \"$0.out\"\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// What the fake opener wrote, once it has: the opener runs it in the background.
std::string fake_opener_output(const fs::path& opener) {
  fs::path out = opener;
  out += ".out";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The shell creates the output file before printf fills it, so waiting for the file to exist
  // would be too early; the loop waits for text.
  while (read(out).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After ten seconds without output this is empty, and the caller's comparison fails instead of
  // the test hanging.
  return read(out);
}

TEST(XdgUrlOpener, HandsTheLinkOverAsOneArgumentWithoutAShell) {
  TempFolder dir;
  // Reports the number of arguments and the first one, so a link split at a space would show up as
  // a count other than 1.
  fs::path opener = fake_opener(dir.path / "fake-open", "'%s|%s' \"$#\" \"$1\"");
  std::string link = "https://x.example/?a=1&b=$(touch " + (dir.path / "pwned").string() +
                     ");`id` 'q' \"d\"";
  ASSERT_TRUE(XdgUrlOpener(opener.string()).open(link));
  EXPECT_EQ(fake_opener_output(opener), "1|" + link);
  // Checked after the output has arrived: before the opener has run, a missing file would prove
  // nothing.
  EXPECT_FALSE(fs::exists(dir.path / "pwned"));
  // A program that can't be started is reported by open() itself, although the opener runs in the
  // background.
  EXPECT_FALSE(XdgUrlOpener((dir.path / "missing").string()).open(link));
}

TEST(XdgUrlOpener, TheBrowserGetsTheUsersEnvironmentNotWebKitsSettings) {
  TempFolder dir;
  // "${NAME-unset}" prints "unset" if the variable is absent but not if it is empty, so blanking
  // the variable would not pass. HOME is printed to show that the rest of the environment still
  // gets through.
  fs::path opener = fake_opener(dir.path / "fake-env",
                                "'%s|%s|%s' \"${PURRWICK_T_OURS-unset}\" \"$PURRWICK_T_USER\" \"$HOME\"");
  ::setenv("PURRWICK_T_USER", "mine", 1);
  set_for_webkit("PURRWICK_T_USER", "webkit's");  // the user's value stays, and is passed on
  set_for_webkit("PURRWICK_T_OURS", "webkit's");
  EXPECT_STREQ(std::getenv("PURRWICK_T_USER"), "mine");
  EXPECT_STREQ(std::getenv("PURRWICK_T_OURS"), "webkit's");  // WebKit's processes see it
  ASSERT_TRUE(XdgUrlOpener(opener.string()).open("https://x.example/"));
  const char* home = std::getenv("HOME");
  EXPECT_EQ(fake_opener_output(opener), std::string("unset|mine|") + (home ? home : ""));
  ::unsetenv("PURRWICK_T_USER");
  ::unsetenv("PURRWICK_T_OURS");
}

// Minutes since midnight of a local reading.
int minute_of_day(const LocalTime& t) { return t.hour * 60 + t.minute; }

TEST(SystemClock, LocalTimeFollowsAChangeOfZone) {
  // Reminders and bedtime go by the zone in force now, not the one the program started in.
  const char* before = getenv("TZ");
  // An optional keeps "unset" apart from "set to nothing", which mean different things for TZ.
  std::optional<std::string> saved;
  if (before) saved = before;
  // Made once, before the zone changes, so a clock that kept the zone it started with would fail.
  SystemClock clock;
  int shift = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {  // a reading pair may straddle a minute
    setenv("TZ", "UTC0", 1);
    const LocalTime utc = clock.local_now();
    // In this notation the sign is reversed: "JST-9" is nine hours ahead of UTC.
    setenv("TZ", "JST-9", 1);
    const LocalTime tokyo = clock.local_now();
    // Brings the difference into 0 to 1439 when the two readings fall on different days: 20:00 UTC
    // is 05:00 in Tokyo, 300 - 1200 = -900, and adding 1440 gives 540.
    shift = ((minute_of_day(tokyo) - minute_of_day(utc)) % 1440 + 1440) % 1440;
    if (shift == 9 * 60) break;
  }
  if (saved) setenv("TZ", saved->c_str(), 1);
  else unsetenv("TZ");
  // Makes the C library take up the restored zone now, so later tests don't work with the one set
  // here.
  tzset();
  EXPECT_EQ(shift, 9 * 60);
}

}  // namespace
}  // namespace purrwick::testing
