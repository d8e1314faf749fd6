#include "linux/system/proc_machine.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>

#include "text/unicode.h"
#include "util/saturating.h"

namespace purrwick::linux_platform {

namespace {

namespace fs = std::filesystem;

// The number of kB after `key` in a "Key:   1234 kB" line file, or none.
struct KbFields {
  std::optional<std::uint64_t> first, second;
};

KbFields read_kb_fields(const std::string& path, std::string_view first, std::string_view second) {
  KbFields out;
  std::ifstream in(path);
  std::string line;
  auto value = [](std::string_view rest) -> std::optional<std::uint64_t> {
    std::size_t i = rest.find_first_of("0123456789");
    if (i == std::string_view::npos) return std::nullopt;
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(rest.data() + i, rest.data() + rest.size(), n);
    if (ec != std::errc()) return std::nullopt;
    return n * 1024;
  };
  while (std::getline(in, line)) {
    std::string_view l = line;
    if (l.starts_with(first) && l.size() > first.size() && l[first.size()] == ':') {
      out.first = value(l.substr(first.size() + 1));
    } else if (l.starts_with(second) && l.size() > second.size() && l[second.size()] == ':') {
      out.second = value(l.substr(second.size() + 1));
    }
    if (out.first && out.second) break;
  }
  return out;
}

// The whole of a small file; empty when it cannot be read.
std::string read_small_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string_view trim_line(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::optional<std::uint64_t> read_number(std::string_view s) {
  s = trim_line(s);
  std::uint64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p == s.data()) return std::nullopt;
  return n;
}

std::optional<std::uint64_t> read_number_file(const std::string& path) {
  return read_number(read_small_file(path));
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
    if (i < line.size() && line[i] == '\n') ++i;
  }
  return out;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

bool pid_name(const std::string& name, std::uint32_t& pid) {
  auto [p, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return err == std::errc() && p == name.data() + name.size() && pid != 0;
}

// A default route on an interface other than loopback, in the IPv4 table.
bool ipv4_default_route(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    auto f = fields_of(line);
    if (f.size() < 8 || f[0] == "lo") continue;
    std::uint32_t flags = 0;
    std::from_chars(f[3].data(), f[3].data() + f[3].size(), flags, 16);
    if (f[1] == "00000000" && f[7] == "00000000" && (flags & 0x1) && !(flags & 0x200)) return true;
  }
  return false;
}

bool ipv6_default_route(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    auto f = fields_of(line);
    if (f.size() < 10 || f[9] == "lo") continue;
    std::uint32_t flags = 0;
    std::from_chars(f[8].data(), f[8].data() + f[8].size(), flags, 16);
    if (f[0] == std::string(32, '0') && f[1] == "00" && (flags & 0x1) && !(flags & 0x200)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_local_disk_type(std::string_view fs_type) {
  // File systems that keep their files on the machine's own disks, whatever names their source:
  // a device node, a pool's dataset (zfs), or a device shared by subvolumes (btrfs). Everything
  // else is left out: network shares and user-space mounts (whose statvfs can hang), memory and
  // kernel file systems, overlays, and read-only images such as a squashfs or a disc.
  static constexpr std::string_view kLocal[] = {
      "ext2",     "ext3",   "ext4", "xfs",   "btrfs", "zfs",  "bcachefs", "f2fs",   "jfs",
      "reiserfs", "nilfs2", "vfat", "msdos", "exfat", "ntfs", "ntfs3",    "hfsplus"};
  return std::find(std::begin(kLocal), std::end(kLocal), fs_type) != std::end(kLocal);
}

std::string unescape_mount_path(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && path.size() - i >= 4) {
      auto octal = [](char c) { return c >= '0' && c <= '7'; };
      if (octal(path[i + 1]) && octal(path[i + 2]) && octal(path[i + 3])) {
        out += static_cast<char>((path[i + 1] - '0') * 64 + (path[i + 2] - '0') * 8 +
                                 (path[i + 3] - '0'));
        i += 3;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

std::string proc_image_path(const std::string& proc_root, std::uint32_t pid) {
  std::string link = proc_root + "/" + std::to_string(pid) + "/exe";
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (std::string_view(buffer).ends_with(kDeleted)) buffer.resize(buffer.size() - kDeleted.size());
  return buffer;
}

std::optional<MemoryStatus> ProcMachine::memory_status() {
  auto f = read_kb_fields(root_ + "/meminfo", "MemTotal", "MemAvailable");
  if (!f.first || !f.second) return std::nullopt;
  return MemoryStatus{*f.first, *f.second};
}

std::optional<std::vector<ProcessMemory>> ProcMachine::process_memory() {
  std::error_code ec;
  fs::directory_iterator it(root_, ec);
  if (ec) return std::nullopt;
  std::vector<ProcessMemory> out;
  for (const fs::directory_entry& entry : it) {
    std::string name = entry.path().filename().string();
    std::uint32_t pid = 0;
    auto [p, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || p != name.data() + name.size() || pid == 0) continue;
    auto f = read_kb_fields(entry.path().string() + "/status", "RssAnon", "VmSwap");
    if (!f.first) continue;  // gone meanwhile, or a kernel thread
    std::string image = proc_image_path(root_, pid);
    if (image.empty()) continue;
    out.push_back({pid, std::move(image), *f.first + f.second.value_or(0)});
  }
  return out;
}

std::string ProcMachine::canonical_process_name(std::string name) {
  return canonical_browser_name(std::move(name));
}

std::optional<std::string> ProcMachine::account_name() {
  for (const char* variable : {"USERNAME", "USER"}) {
    if (const char* value = std::getenv(variable)) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace purrwick::linux_platform

namespace purrwick::linux_platform {

std::optional<SystemTimes> ProcMachine::system_times() {
  std::string text = read_small_file(root_ + "/stat");
  std::string_view first = std::string_view(text).substr(0, text.find('\n'));
  auto f = fields_of(first);
  if (f.size() < 5 || f[0] != "cpu") return std::nullopt;
  // user nice system idle iowait irq softirq steal (guest time is already in user).
  std::uint64_t v[8] = {};
  for (std::size_t i = 0; i < 8 && i + 1 < f.size(); ++i) v[i] = read_number(f[i + 1]).value_or(0);
  SystemTimes t;
  t.idle = saturating_add(v[3], v[4]);
  for (std::uint64_t x : v) t.total = saturating_add(t.total, x);
  return t;
}

std::optional<std::vector<ProcessTime>> ProcMachine::process_times() {
  std::error_code ec;
  fs::directory_iterator it(root_, ec);
  if (ec) return std::nullopt;
  std::vector<ProcessTime> out;
  for (const fs::directory_entry& entry : it) {
    std::uint32_t pid = 0;
    if (!pid_name(entry.path().filename().string(), pid)) continue;
    std::string stat = read_small_file(entry.path().string() + "/stat");
    // "PID (comm) S PPID ..."; the command name may itself hold spaces and parentheses.
    std::size_t open = stat.find('(');
    std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    auto f = fields_of(std::string_view(stat).substr(close + 1));
    // After the name: state(0) ppid(1) pgrp session tty tpgid flags(6) ... utime(11) stime(12).
    if (f.size() < 13) continue;
    std::uint64_t flags = read_number(f[6]).value_or(0);
    if (flags & 0x00200000) continue;  // a kernel thread
    std::string image = proc_image_path(root_, pid);
    if (image.empty()) image = stat.substr(open + 1, close - open - 1);  // another user's
    if (image.empty()) continue;
    std::uint64_t time =
        saturating_add(read_number(f[11]).value_or(0), read_number(f[12]).value_or(0));
    out.push_back({pid, std::move(image), time});
  }
  return out;
}

std::optional<PowerStatus> ProcMachine::power_status() {
  PowerStatus status;
  std::error_code ec;
  fs::directory_iterator it(sys_ + "/class/power_supply", ec);
  if (ec) return status;  // no power supply class: nothing to report, no battery
  std::vector<fs::path> supplies;
  for (const fs::directory_entry& entry : it) supplies.push_back(entry.path());
  std::sort(supplies.begin(), supplies.end());

  bool mains_known = false;
  bool any_battery = false;
  bool discharging = false;
  bool full_or_idle = false;
  std::uint64_t now_sum = 0, full_sum = 0, rate_sum = 0;
  bool sums_ok = true;
  std::optional<std::uint64_t> first_capacity;
  for (const fs::path& p : supplies) {
    std::string dir = p.string();
    std::string type(trim_line(read_small_file(dir + "/type")));
    if (type == "Battery") {
      // A mouse's or a headset's battery reports itself with the scope Device.
      if (trim_line(read_small_file(dir + "/scope")) == "Device") continue;
      if (read_small_file(dir + "/present").starts_with("0")) continue;
      any_battery = true;
      std::string st(trim_line(read_small_file(dir + "/status")));
      if (st == "Charging") status.charging = true;
      if (st == "Discharging") discharging = true;
      if (st == "Full" || st == "Not charging") full_or_idle = true;
      if (!first_capacity) first_capacity = read_number_file(dir + "/capacity");
      auto now = read_number_file(dir + "/energy_now");
      auto full = read_number_file(dir + "/energy_full");
      auto rate = read_number_file(dir + "/power_now");
      if (!now || !full) {
        now = read_number_file(dir + "/charge_now");
        full = read_number_file(dir + "/charge_full");
        rate = read_number_file(dir + "/current_now");
      }
      if (now && full) {
        now_sum = saturating_add(now_sum, *now);
        full_sum = saturating_add(full_sum, *full);
        rate_sum = saturating_add(rate_sum, rate.value_or(0));
      } else {
        sums_ok = false;
      }
    } else if (type == "Mains" || type.starts_with("USB")) {
      mains_known = true;
      if (read_small_file(dir + "/online").starts_with("1")) status.on_ac = true;
    }
  }
  status.has_battery = any_battery;
  if (!any_battery) return status;
  if (sums_ok && full_sum > 0) {
    std::uint64_t pct = (saturating_mul(now_sum, 200) / full_sum + 1) / 2;
    status.percent = static_cast<std::uint8_t>(std::min<std::uint64_t>(pct, 100));
  } else if (first_capacity && *first_capacity <= 100) {
    status.percent = static_cast<std::uint8_t>(*first_capacity);
  }
  // Without a mains supply to ask, a battery that charges or sits full is plugged in.
  if (!mains_known && (status.charging || full_or_idle)) status.on_ac = true;
  if (discharging && !status.on_ac && sums_ok && rate_sum > 0) {
    // µWh / µW (or µAh / µA) is hours.
    std::uint64_t seconds = saturating_mul(now_sum, 3600) / rate_sum;
    status.seconds_left = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(seconds, std::numeric_limits<std::uint32_t>::max() - 1));
  }
  return status;
}

namespace {

// Whether a sysfs block entry (a disk, or a partition whose disk is one folder up) is marked
// removable.
bool removable_block(const std::string& entry) {
  std::string removable = read_small_file(entry + "/removable");
  if (removable.empty()) removable = read_small_file(entry + "/../removable");
  return removable.starts_with("1");
}

}  // namespace

std::vector<DiskMount> local_disk_mounts(std::string_view mountinfo, const std::string& sys_root) {
  std::map<std::string, std::string> by_mount;  // mount point -> source, in byte order
  std::istringstream in{std::string(mountinfo)};
  std::string line;
  while (std::getline(in, line)) {
    auto f = fields_of(line);
    auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    if (f.size() < 5 || dash == f.end() || f.end() - dash < 3) continue;
    std::string_view fs_type = dash[1];
    std::string_view source = dash[2];
    if (!is_local_disk_type(fs_type)) continue;
    // Removable media (a stick, a card) are not the machine's disks. The mount's device
    // number names the block device, except where the file system numbers its own (btrfs):
    // then the source's device node does.
    if (removable_block(sys_root + "/dev/block/" + std::string(f[2]))) continue;
    if (source.starts_with("/dev/")) {
      std::error_code ec;
      fs::path node = fs::canonical(fs::path(source), ec);
      const std::string name = (ec ? fs::path(source) : node).filename().string();
      if (!name.empty() && removable_block(sys_root + "/class/block/" + name)) continue;
    }
    by_mount.emplace(unescape_mount_path(f[4]), std::string(source));
  }
  std::vector<DiskMount> out;
  for (auto& [mount, source] : by_mount) out.push_back({mount, std::move(source)});
  return out;
}

VolumeSpace volume_space(std::string mount_point, const struct statvfs& st) {
  const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  // Free as df and file managers count it: what an ordinary user can still write, without the
  // blocks kept back for the system.
  return {std::move(mount_point), saturating_mul(st.f_blocks, unit),
          saturating_mul(st.f_bavail, unit)};
}

std::vector<VolumeSpace> ProcMachine::local_volumes() {
  std::vector<VolumeSpace> out;
  // Each source once, under its first mount point that answers (bind mounts and subvolumes
  // share it).
  std::vector<std::string> seen;
  for (DiskMount& m : local_disk_mounts(read_small_file(root_ + "/self/mountinfo"), sys_)) {
    if (std::find(seen.begin(), seen.end(), m.source) != seen.end()) continue;
    struct statvfs st {};
    if (::statvfs(m.mount_point.c_str(), &st) != 0) continue;
    VolumeSpace v = volume_space(std::move(m.mount_point), st);
    if (v.total_bytes == 0) continue;
    seen.push_back(std::move(m.source));
    out.push_back(std::move(v));
  }
  return out;
}

std::optional<std::uint64_t> ProcMachine::uptime_seconds() {
  return read_number_file(root_ + "/uptime");  // "12345.67 ..." : the whole seconds
}

bool ProcMachine::internet_connected() {
  return ipv4_default_route(read_small_file(root_ + "/net/route")) ||
         ipv6_default_route(read_small_file(root_ + "/net/ipv6_route"));
}

std::string canonical_browser_name(std::string name) {
  // Image names browsers ship with on Linux, beside the ones the table already knows.
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"firefox-esr", "firefox"},     {"firefox-bin", "firefox"},
      {"chromium-browser", "chromium"}, {"google-chrome", "chrome"},
      {"brave-browser", "brave"},     {"vivaldi-bin", "vivaldi"},
      {"microsoft-edge", "msedge"},
  };
  std::string lower = ascii_lower(name);
  for (const auto& [alias, table_name] : kAliases) {
    if (lower == alias) return std::string(table_name);
  }
  return name;
}

}  // namespace purrwick::linux_platform
