// The locator against a stand-in location service on a bus of the test's own.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "linux/system/geoclue_locator.h"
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

TEST_F(LocationService, AReplyOfTheWrongTypeIsNoPosition) {
  // Every mode would give a fix but for the one reply that comes in another type than the
  // service's interface says.
  for (const char* mode : {"odd-client", "odd-start", "odd-location"}) {
    EXPECT_EQ(locate(mode, Millis(5000)), std::nullopt) << mode;
  }
}

TEST_F(LocationService, ABusThatNeverAnswersIsLeftAtTheLimit) {
  // A socket that takes connections and never says a word: the bus handshake never ends.
  const std::string path = "/tmp/purrwick-mute-bus-" + std::to_string(getpid());
  const int mute = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(mute, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  std::strncpy(where.sun_path, path.c_str(), sizeof(where.sun_path) - 1);
  unlink(path.c_str());
  ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);
  ASSERT_EQ(listen(mute, 4), 0);
  EXPECT_EQ(GeoClueLocator("unix:path=" + path).locate(Millis(300)), std::nullopt);
  close(mute);
  unlink(path.c_str());
}

}  // namespace
}  // namespace purrwick::testing
