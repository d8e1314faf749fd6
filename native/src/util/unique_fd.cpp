/*
 * Closes descriptors for UniqueFd, taking the number out of the handle before the system call so
 * that it cannot be closed twice.
 */
#include "util/unique_fd.h"

#include <cerrno>

#include <unistd.h>

namespace purrwick {

void UniqueFd::reset(int fd) noexcept {
  const int old = std::exchange(fd_, fd < 0 ? -1 : fd);
  // Resetting to the descriptor already held must leave it open.
  if (old >= 0 && old != fd_) ::close(old);
}

int UniqueFd::close() noexcept {
  const int old = release();
  if (old < 0) return 0;
  return ::close(old) == 0 ? 0 : errno;
}

}  // namespace purrwick
