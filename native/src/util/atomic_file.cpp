#include "util/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace purrwick {

namespace fs = std::filesystem;

std::string os_error_text(int code) {
  return fmt::format("{} (os error {})", std::system_category().message(code), code);
}

namespace {

Error os_error(int code) { return fail(os_error_text(code)); }

// The file a write to `path` should replace: the target of a symbolic link, else `path`.
std::string write_target(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  const fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target.string();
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
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the new content is already in place
  ::close(fd);
}

}  // namespace

Status replace_file(const std::string& path, std::string_view bytes) {
  const std::string target = write_target(path);
  // A file the user made read-only is refused, as writing into it would be.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
    return os_error(errno);
  }
  const std::string temp = temp_name(target);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno);
  // Keep the permissions the user gave the file being replaced.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  Status st = write_all(fd, bytes);
  if (st && ::fsync(fd) != 0) st = os_error(errno);
  if (::close(fd) != 0 && st) st = os_error(errno);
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
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::string();
    return os_error(errno);
  }
  for (unsigned n = 0;; ++n) {
    const std::string name =
        n == 0 ? fmt::format("{}{}", path, suffix) : fmt::format("{}{}.{}", path, suffix, n);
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

}  // namespace purrwick
