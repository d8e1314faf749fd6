// The machine read from /proc and /sys: physical memory from meminfo, and every process whose
// image the program may read, with its private memory (anonymous resident plus swapped pages,
// the closest match of a private commit charge). Processes of other users, which /proc does not
// let an ordinary user inspect, and kernel threads, which have no image, are left out of the
// memory list; for processor time, another user's process counts under its command name.
// Processor times from stat (clock ticks), the battery and mains from power_supply, local disks
// from the mount table and statvfs (by file system type: network and user-space file systems,
// whose statvfs can hang, are never asked), uptime from uptime, and the connection from the
// IPv4 and IPv6 routing tables (a default route on an interface other than loopback).
#pragma once

#include <sys/statvfs.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace purrwick::linux_platform {

class ProcMachine : public Machine {
 public:
  explicit ProcMachine(std::string proc_root = "/proc", std::string sys_root = "/sys")
      : root_(std::move(proc_root)), sys_(std::move(sys_root)) {}

  std::optional<MemoryStatus> memory_status() override;
  std::optional<std::vector<ProcessMemory>> process_memory() override;
  // Browser images under their Linux names (firefox-esr, google-chrome, ...) count as the
  // browser.
  std::string canonical_process_name(std::string name) override;
  // USERNAME as on other systems; where the session does not set it, USER.
  std::optional<std::string> account_name() override;
  std::optional<SystemTimes> system_times() override;
  std::optional<std::vector<ProcessTime>> process_times() override;
  std::optional<PowerStatus> power_status() override;
  std::vector<VolumeSpace> local_volumes() override;
  std::optional<std::uint64_t> uptime_seconds() override;
  bool internet_connected() override;

 private:
  std::string root_;
  std::string sys_;
};

// The executable a process runs, as /proc/PID/exe names it, without the " (deleted)" the
// kernel appends once the file is gone; empty when it cannot be read.
std::string proc_image_path(const std::string& proc_root, std::uint32_t pid);

// The name a browser's image has on this platform, mapped to the name the browser table knows
// (firefox-esr and firefox-bin are firefox, google-chrome is chrome, ...); any other name is
// returned as it is.
std::string canonical_browser_name(std::string name);

// Whether a file system of this type keeps its files on the machine's own disks (zfs and
// btrfs too, whose sources are no device node; no network, user-space, memory or read-only
// image file system).
bool is_local_disk_type(std::string_view fs_type);

// One mount the disk list shows: where, and what is mounted there (a device, a dataset).
struct DiskMount {
  std::string mount_point;
  std::string source;
  bool operator==(const DiskMount&) const = default;
};
// The local disk mounts of a mountinfo table by mount point in byte order, removable media
// left out as the sysfs under `sys_root` marks them.
std::vector<DiskMount> local_disk_mounts(std::string_view mountinfo, const std::string& sys_root);

// The size and the free space of a statvfs answer.
VolumeSpace volume_space(std::string mount_point, const struct statvfs& st);

// A mount table path with its octal escapes (\040 for a space) decoded.
std::string unescape_mount_path(std::string_view path);

}  // namespace purrwick::linux_platform
