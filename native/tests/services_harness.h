// An application wired to fakes, with the shared state registered and a config folder of its
// own, for the tests of the commands and the state actions.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/services.h"
#include "app/commands.h"
#include "core/shared.h"
#include "config/config.h"
#include "fakes/fake_services.h"

namespace purrwick::testing {

// One answer to one call; waits for it when it comes from another thread.
class RecordingReply : public CommandReply {
 public:
  void resolve(std::string json) override { set(true, std::move(json)); }

  bool answered() {
    std::lock_guard l(m_);
    return answered_;
  }
  void wait() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return answered_; });
  }
  bool ok() {
    std::lock_guard l(m_);
    return ok_;
  }
  std::string text() {
    std::lock_guard l(m_);
    return text_;
  }
  ErrorCode code() {
    std::lock_guard l(m_);
    return code_;
  }
  int answers() {
    std::lock_guard l(m_);
    return answers_;
  }

 private:
  void send_error(Error error) override { set(false, std::move(error.message), error.code); }
  void set(bool ok, std::string text, ErrorCode code = ErrorCode::None) {
    {
      std::lock_guard l(m_);
      ok_ = ok;
      text_ = std::move(text);
      code_ = code;
      answered_ = true;
      ++answers_;
    }
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool answered_ = false;
  bool ok_ = false;
  int answers_ = 0;
  std::string text_;
  ErrorCode code_ = ErrorCode::None;
};

struct Answer {
  bool ok = false;
  std::string text;  // the JSON reply, or the error text
  ErrorCode code = ErrorCode::None;  // the error's
};

inline std::string fresh_dir() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::path(::testing::TempDir()) /
             ("purrwick-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  return dir.string();
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct AppHarness : FakeServices {
  std::string dir = fresh_dir();
  SharedHandle state;

  explicit AppHarness(Config config = default_config(), std::vector<std::string> notices = {}) {
    state = make_state(std::move(config), dir, std::move(notices));
  }
  ~AppHarness() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  Answer call(std::string name, std::string args = "{}") {
    auto reply = std::make_shared<RecordingReply>();
    invoke_handler(app, CommandCall{"settings", std::move(name), std::move(args), reply});
    EXPECT_TRUE(reply->answered());
    return {reply->ok(), reply->text(), reply->code()};
  }
  std::string config_file() const { return read_file(dir + "/config.json"); }
  FakeHostWindow& open(const std::string& label) {
    WindowOptions options;
    options.label = label;
    EXPECT_TRUE(host.create_window(options).ok());
    return *host.find(label);
  }
  // The names of the events sent since the last look, as "target:name".
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : host.take_events()) out.push_back(e.target + ":" + e.name);
    return out;
  }
};

}  // namespace purrwick::testing
