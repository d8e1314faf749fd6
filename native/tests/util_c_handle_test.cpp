#include "util/c_handle.h"

#include <gtest/gtest.h>

namespace purrwick {
namespace {

int released = 0;
void release_int(int* value) {
  ++released;
  delete value;
}
void release_any(void* value) {
  ++released;
  delete static_cast<int*>(value);
}

TEST(CHandle, ReleasesOnceAndNeverNull) {
  released = 0;
  {
    CHandle<int, release_int> empty;
    CHandle<int, release_int> held(new int(1));
    CHandle<int, release_int> moved = std::move(held);
    EXPECT_EQ(held.get(), nullptr);
  }
  EXPECT_EQ(released, 1);

  // A release function over void* (the GObject style) takes any pointer type.
  released = 0;
  { CHandle<int, release_any> held(new int(2)); }
  EXPECT_EQ(released, 1);
  static_assert(sizeof(CHandle<int, release_int>) == sizeof(int*));
}

}  // namespace
}  // namespace purrwick
