#include "util/unique_fd.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace purrwick {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read = ends[0];
    write = ends[1];
  }
};

TEST(UniqueFd, ClosesOnceWhicheverWayItGoes) {
  Pipe p;
  {
    UniqueFd held(p.read);
    UniqueFd moved = std::move(held);
    EXPECT_FALSE(held);
    EXPECT_EQ(held.get(), -1);
    EXPECT_TRUE(is_open(p.read));
    // Assigning over a handle closes what it held before.
    UniqueFd other(p.write);
    other = std::move(moved);
    EXPECT_FALSE(is_open(p.write));
    EXPECT_TRUE(is_open(p.read));
  }
  EXPECT_FALSE(is_open(p.read));

  // Given up, the descriptor outlives the handle.
  Pipe q;
  int kept = -1;
  {
    UniqueFd held(q.read);
    kept = held.release();
    UniqueFd again(q.write);
    again.reset(q.write);  // the same number again: not closed under itself
    EXPECT_TRUE(is_open(q.write));
  }
  EXPECT_EQ(kept, q.read);
  EXPECT_TRUE(is_open(q.read));
  EXPECT_FALSE(is_open(q.write));
  ::close(q.read);

  // A failed open (-1) is held as nothing and closed never.
  UniqueFd none(::open("/nonexistent/folder/file", O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(none);
  EXPECT_EQ(none.close(), 0);
}

TEST(UniqueFd, CheckedCloseTellsTheCloseError) {
  Pipe p;
  UniqueFd fd(p.read);
  EXPECT_EQ(fd.close(), 0);
  EXPECT_FALSE(fd);
  EXPECT_FALSE(is_open(p.read));

  // A descriptor closed behind the handle's back: the close fails, and says why.
  ::close(p.write);
  UniqueFd stale(p.write);
  EXPECT_EQ(stale.close(), EBADF);
  EXPECT_FALSE(stale);
}

}  // namespace
}  // namespace purrwick
