// The locator against a stand-in location service on a bus of the test's own.
#include <gtest/gtest.h>

#include <chrono>

#include "linux/geoclue_locator.h"
#include "online/child_process.h"

namespace purrwick::testing {
namespace {

using linux_platform::GeoClueLocator;

class LocationService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = new ChildProcess({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    address_ = bus_->first_line();
    ASSERT_FALSE(address_.empty()) << "no private bus";
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }

  // The locator's answer with the stand-in in `mode` on the bus (none: no service at all).
  static std::optional<Position> locate(const char* mode, Millis limit) {
    std::unique_ptr<ChildProcess> service;
    if (mode) {
      service = std::make_unique<ChildProcess>(std::vector<std::string>{
          "/usr/bin/python3", std::string(PURRWICK_REPO_ROOT) + "/native/tests/online/fake_geoclue.py",
          address_, mode});
      EXPECT_EQ(service->first_line(), "ready");
    }
    return GeoClueLocator(address_).locate(limit);
  }

  static inline ChildProcess* bus_ = nullptr;
  static inline std::string address_;
};

TEST_F(LocationService, AFixWhereTheServiceRuns) {
  EXPECT_EQ(locate("fix", Millis(5000)), (Position{13.0827, 80.2707}));
}

TEST_F(LocationService, NoPositionWhenRefusedSilentAbsentOrOutOfRange) {
  EXPECT_EQ(locate("refuse", Millis(5000)), std::nullopt);
  EXPECT_EQ(locate("far", Millis(5000)), std::nullopt);
  EXPECT_EQ(locate(nullptr, Millis(5000)), std::nullopt);
  // A service that never answers is waited for no longer than the limit; what the limit
  // bounds is checked here only as "it returned".
  EXPECT_EQ(locate("silent", Millis(300)), std::nullopt);
  EXPECT_EQ(GeoClueLocator("unix:path=/nonexistent/bus").locate(Millis(300)), std::nullopt);
}

}  // namespace
}  // namespace purrwick::testing
