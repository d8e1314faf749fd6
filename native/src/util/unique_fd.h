// The owning handle for a file descriptor, CHandle's counterpart for the one resource the system
// hands out as a number rather than a pointer: it closes the descriptor exactly once, when it
// goes, whichever way the scope ends, and never closes -1.
//
//   UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!fd) return os_error(errno);
//
// Where the close's own error matters (a written file whose close fails may not be on disk),
// close() it by hand and look at what it answers; the destructor's close ignores its error.
#pragma once

#include <utility>

namespace purrwick {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Gives the descriptor up without closing it; the handle holds none after.
  int release() noexcept { return std::exchange(fd_, -1); }

  // Closes the descriptor held (ignoring the close's error) and holds `fd` instead.
  void reset(int fd = -1) noexcept;

  // Closes the descriptor now and answers the close's error number, 0 when it went well (or
  // when none was held). The descriptor is gone either way, as close(2) never leaves it open
  // on Linux, so it is not tried again.
  [[nodiscard]] int close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace purrwick
