#include "util/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "util/unique_fd.h"

namespace purrwick {

namespace fs = std::filesystem;

std::string os_error_text(int code) {
  return fmt::format("{} (os error {})", std::system_category().message(code), code);
}

namespace {

Error os_error(int code) { return fail(os_error_text(code)); }

// The file a write to `path` should replace: the target of a symbolic link to a file (or to
// nothing yet), else `path` itself. A link to a folder, a pipe or a device is replaced as the
// link, never followed into a place where no config file belongs.
std::string write_target(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  const fs::file_status pointed = fs::status(path, ec);
  if (!ec && pointed.type() != fs::file_type::regular) return path;
  const fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

std::string kept_name(const std::string& path, std::string_view suffix, unsigned n) {
  return n == 0 ? fmt::format("{}{}", path, suffix) : fmt::format("{}{}.{}", path, suffix, n);
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

std::string temp_name(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return fmt::format("{}.{}.{}.tmp", target, static_cast<long>(::getpid()), counter++);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void sync_folder_of(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  const UniqueFd fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  ::fsync(fd.get());  // best effort: the new content is already in place
}

// "<pid>.<n>.tmp" with both numbers in decimal digits: the pid, else none.
std::optional<long> temp_owner(std::string_view rest) {
  const auto digits = [](std::string_view t) {
    return !t.empty() && t.size() <= 18 &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  constexpr std::string_view kTail = ".tmp";
  if (!rest.ends_with(kTail)) return std::nullopt;
  rest.remove_suffix(kTail.size());
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view pid = rest.substr(0, dot);
  if (!digits(pid) || !digits(rest.substr(dot + 1))) return std::nullopt;
  return std::stol(std::string(pid));
}

bool process_runs(long pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::size_t remove_stale_temp_files(const std::string& path) {
  // A write renames its file within moments; one this old was left by a write that never ended,
  // even when its process number has been given to another process since.
  constexpr auto kNoWriteTakesThisLong = std::chrono::minutes(10);
  const fs::path target = write_target(path);
  const std::string prefix = target.filename().string() + ".";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  const auto now = fs::file_time_type::clock::now();
  std::size_t removed = 0;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const auto owner = temp_owner(std::string_view(name).substr(prefix.size()));
    if (!owner) continue;
    std::error_code entry_ec;
    if (!entry.is_regular_file(entry_ec) || entry.is_symlink(entry_ec)) continue;
    // Our own number: a run before this one had it (numbers are reused), as this process has
    // not written yet.
    const bool other_runs = *owner != static_cast<long>(::getpid()) && process_runs(*owner);
    const auto changed = entry.last_write_time(entry_ec);
    const bool old = !entry_ec && now - changed > kNoWriteTakesThisLong;
    if (other_runs && !old) continue;
    if (fs::remove(entry.path(), entry_ec)) ++removed;
  }
  return removed;
}

Status replace_file(const std::string& path, std::string_view bytes) {
  const std::string target = write_target(path);
  // A file the user made read-only is refused, as writing into it would be.
  struct stat old {};
  const bool replaces_a_file = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (replaces_a_file && ::access(target.c_str(), W_OK) != 0) return os_error(errno);
  const std::string temp = temp_name(target);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) return os_error(errno);
  // Keep the permissions the user gave the file being replaced (not a device's or a link's).
  if (replaces_a_file) ::fchmod(fd.get(), old.st_mode & 07777);
  Status st = write_all(fd.get(), bytes);
  if (st && ::fsync(fd.get()) != 0) st = os_error(errno);
  // A close that fails may have lost what was written: the old file stays.
  if (const int closed = fd.close(); closed != 0 && st) st = os_error(closed);
  if (st && ::rename(temp.c_str(), target.c_str()) != 0) st = os_error(errno);
  if (!st) {
    ::unlink(temp.c_str());
    return st;
  }
  sync_folder_of(target);
  return {};
}

Result<std::string> keep_beside(const std::string& link_or_path, std::string_view suffix) {
  const std::string path = write_target(link_or_path);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::string();
    return os_error(errno);
  }
  for (unsigned n = 0;; ++n) {
    const std::string name = kept_name(path, suffix, n);
    // A second link keeps the bytes without reading them and leaves `path` in place.
    if (::link(path.c_str(), name.c_str()) == 0) {
      sync_folder_of(name);
      return name;
    }
    if (errno == EEXIST) continue;
    // No links here (or not allowed for this file): move it aside instead, never over an
    // existing name.
    struct stat existing {};
    if (::lstat(name.c_str(), &existing) == 0) continue;
    if (::rename(path.c_str(), name.c_str()) != 0) return os_error(errno);
    sync_folder_of(name);
    return name;
  }
}

std::string free_name_beside(const std::string& path, std::string_view suffix) {
  const std::string target = write_target(path);
  for (unsigned n = 0;; ++n) {
    const std::string name = kept_name(target, suffix, n);
    struct stat existing {};
    if (::lstat(name.c_str(), &existing) != 0) return name;
  }
}

SmallFile read_small_file(const std::string& path, std::size_t limit) {
  SmallFile file;
  // Without blocking: a named pipe would otherwise hold the open until a writer came.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    file.outcome = errno == ENOENT ? SmallFile::Missing : SmallFile::NotRead;
    file.why = os_error_text(errno);
    return file;
  }
  file.outcome = SmallFile::NotRead;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    file.why = os_error_text(errno);
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.why = fmt::format("it is {}", kind_of(info.st_mode));
    return file;
  }
  const auto too_big = [&] { file.why = fmt::format("it is larger than {} bytes", limit); };
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    too_big();
    return file;
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.why = os_error_text(errno);
      file.bytes.clear();
      return file;
    }
    if (n == 0) break;
    file.bytes.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read is held to the same limit.
    if (file.bytes.size() > limit) {
      too_big();
      file.bytes.clear();
      return file;
    }
  }
  file.outcome = SmallFile::Read;
  return file;
}

}  // namespace purrwick
