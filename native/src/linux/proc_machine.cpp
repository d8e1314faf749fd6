/*
 * Answers memory and process queries by reading text files and links under a configurable root
 * directory. Both memory queries share one line scanner that turns kB figures into bytes, and the
 * process walk joins its result with the target of the exe link. Each call reads the files afresh,
 * so the process list is no snapshot: processes may start or end while it is built.
 */
#include "linux/proc_machine.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "linux/x11_desktop.h"

namespace purrwick::linux_platform {

namespace {

namespace fs = std::filesystem;

// The number of kB after `key` in a "Key:   1234 kB" line file, or none.
struct KbFields {
  // In bytes, in the order the keys were passed; none when the line is absent or holds no readable
  // number.
  std::optional<std::uint64_t> first, second;
};

KbFields read_kb_fields(const std::string& path, std::string_view first, std::string_view second) {
  KbFields out;
  std::ifstream in(path);
  std::string line;
  // Takes the first run of digits times 1024, so "   1234 kB" gives 1263616; a number too large
  // for 64 bits gives none.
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
    // The colon must follow at once, or a longer key that begins with this one would match too.
    if (l.starts_with(first) && l.size() > first.size() && l[first.size()] == ':') {
      out.first = value(l.substr(first.size() + 1));
    } else if (l.starts_with(second) && l.size() > second.size() && l[second.size()] == ':') {
      out.second = value(l.substr(second.size() + 1));
    }
    if (out.first && out.second) break;
  }
  return out;
}

}  // namespace

std::string proc_image_path(const std::string& proc_root, std::uint32_t pid) {
  std::string link = proc_root + "/" + std::to_string(pid) + "/exe";
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // readlink cuts a long target without an error, so a result that fills the whole buffer counts
  // as unreadable.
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
    // The whole name must be a nonzero decimal number: "123" passes, "self" and "12a" do not.
    if (err != std::errc() || p != name.data() + name.size() || pid == 0) continue;
    auto f = read_kb_fields(entry.path().string() + "/status", "RssAnon", "VmSwap");
    if (!f.first) continue;  // gone meanwhile, or a kernel thread
    std::string image = proc_image_path(root_, pid);
    if (image.empty()) continue;
    // A status without VmSwap still counts, as nothing swapped.
    out.push_back({pid, std::move(image), *f.first + f.second.value_or(0)});
  }
  return out;
}

std::string ProcMachine::canonical_process_name(std::string name) {
  return canonical_browser_name(std::move(name));
}

std::optional<std::string> ProcMachine::account_name() {
  for (const char* variable : {"USERNAME", "USER"}) {
    // A variable that is set but empty is still the answer; USER is not tried then.
    if (const char* value = std::getenv(variable)) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace purrwick::linux_platform
