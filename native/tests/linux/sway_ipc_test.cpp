// Sway's IPC as the program speaks it, against a stand-in socket that answers as sway does: the
// room its bars leave is read from the visible workspace on the monitor, and an answer that
// cannot be read is none (the struts then stand alone).
#include "linux/desktop/sway_ipc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace purrwick::linux_platform {
namespace {

// Answers each connection's one message with `reply`, as sway frames it.
class StandInSway {
 public:
  // The socket is already listening when SWAYSOCK is set and the thread starts, so a client that
  // connects straight after construction waits in the queue even if accept has not run yet.
  explicit StandInSway(std::string reply) : reply_(std::move(reply)) {
    char dir[] = "/tmp/purrwick-sway-XXXXXX";
    dir_ = mkdtemp(dir);
    path_ = dir_ + "/ipc.sock";
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path is 34 characters and a NUL, well within the 108 bytes Linux gives sun_path.
    std::strcpy(addr.sun_path, path_.c_str());
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    setenv("SWAYSOCK", path_.c_str(), 1);
    server_ = std::thread([this] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char header[14];
        // A request header is 6 bytes of magic, 4 of payload length and 4 of message type, the
        // numbers in host byte order. A shorter read gets no reply, only the close.
        if (read(c, header, sizeof header) == sizeof header) {
          std::uint32_t length = 0;
          std::memcpy(&length, header + 6, 4);
          std::uint32_t type = 0;
          std::memcpy(&type, header + 10, 4);
          // Stored before the reply goes out, so a caller that has its answer finds the type here.
          asked_type = type;
          std::string payload(length, '\0');
          if (length) (void)!read(c, payload.data(), length);
          std::string out("i3-ipc", 6);
          // The length counts the reply alone, not the header: "not json" is announced as 8 and
          // goes out as 22 bytes.
          const std::uint32_t numbers[2] = {static_cast<std::uint32_t>(reply_.size()), type};
          out.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
          out += reply_;
          (void)!write(c, out.data(), out.size());
        }
        close(c);
      }
    });
  }
  ~StandInSway() {
    unsetenv("SWAYSOCK");
    // Shutting the listener down makes a blocked accept fail, which ends the thread's loop; close
    // alone would leave join waiting.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    server_.join();
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  // Starts at a value the test does not expect, so a call that never sends a request fails the
  // check.
  std::atomic<std::uint32_t> asked_type{99};

 private:
  std::string reply_, dir_, path_;
  int fd_ = -1;
  std::thread server_;
};

TEST(SwayIpc, TheUsableAreaIsTheVisibleWorkspaceOnTheMonitor) {
  const Rect monitor{0, 0, 1920, 1080};
  // Workspace 3 begins at x 1920, just past the monitor's right edge, so being focused must not
  // win it the choice.
  const std::string two_outputs = R"([
    {"name": "2", "visible": false, "focused": false, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}},
    {"name": "1", "visible": true, "focused": false, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1057}},
    {"name": "3", "visible": true, "focused": true, "rect": {"x": 1920, "y": 30, "width": 1280, "height": 994}}
  ])";
  struct Case {
    const char* name;
    std::string reply;
    // Edges rather than sizes: y 26 with height 1054 gives a bottom of 1080.
    std::optional<Rect> area;
  } cases[] = {
      {"the monitor's visible workspace, not the focused one elsewhere nor a hidden one",
       two_outputs, Rect{0, 0, 1920, 1057}},
      {"a bar at the top",
       R"([{"visible": true, "rect": {"x": 0, "y": 26, "width": 1920, "height": 1054}}])",
       Rect{0, 26, 1920, 1080}},
      {"no visible workspace on the monitor",
       R"([{"visible": true, "rect": {"x": 1920, "y": 0, "width": 1920, "height": 1080}}])",
       std::nullopt},
      {"not sway's answer", "not json", std::nullopt},
      {"a workspace without a rect", R"([{"visible": true}])", std::nullopt},
  };
  for (const Case& c : cases) {
    StandInSway sway(c.reply);
    EXPECT_EQ(sway_usable_area(monitor), c.area) << c.name;
    EXPECT_EQ(sway.asked_type, 1u) << c.name << ": asked for the workspaces";
  }
  unsetenv("SWAYSOCK");
  EXPECT_EQ(sway_usable_area(monitor), std::nullopt) << "without sway";
}

}  // namespace
}  // namespace purrwick::linux_platform
