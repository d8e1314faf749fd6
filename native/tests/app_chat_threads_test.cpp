// The chat's orders through the real task runner and real threads: what an order leaves for
// later (opening the settings, quitting) runs only after the task that started it has answered
// and the runner has freed that task's handle. The sanitised build runs this too, and there a
// closure that kept a reference to the freed handle is a use-after-free, not a lucky read.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/std_threads.h"
#include "core/task_runner.h"
#include "services_harness.h"

namespace purrwick::testing {
namespace {

// The program's own thread service, with every body held at a gate until the test opens it and
// counted until it has ended, together with everything it held.
class GatedThreads final : public Threads, public std::enable_shared_from_this<GatedThreads> {
 public:
  Status start_long_lived(std::function<void()> body) override { return start(std::move(body)); }
  Status start_short_lived(std::function<void()> work) override { return start(std::move(work)); }

  void open() {
    std::lock_guard l(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Waits until every body has run and let go of what it held; how many there were.
  int wait_until_done() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return running_ == 0; });
    return started_;
  }

 private:
  Status start(std::function<void()> body) {
    {
      std::lock_guard l(m_);
      ++running_;
      ++started_;
    }
    auto self = shared_from_this();
    Status s = real_.start_short_lived([self, body = std::move(body)]() mutable {
      {
        std::unique_lock l(self->m_);
        self->cv_.wait(l, [&] { return self->open_; });
      }
      body();
      body = nullptr;
      std::lock_guard l(self->m_);
      --self->running_;
      self->cv_.notify_all();
    });
    if (!s) {
      std::lock_guard l(m_);
      --running_;
      --started_;
    }
    return s;
  }

  StdThreads real_;
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int running_ = 0;
  int started_ = 0;
};

TEST(ChatOnRealThreads, EveryOrderRunsCleanAfterItsTaskIsGone) {
  struct Order {
    std::string line;
    std::string title;  // empty: depends on the orders beside it
  } orders[] = {
      {"/timer 5", "Focus session started, 5 min"},
      {"timer?", ""},
      {"/stop", ""},
      {"/snooze 10", "Snoozing for 10 min. No tabs closed till then."},
      {"snooze for 5?", "Snoozing for 5 min. No tabs closed till then."},
      {"/wake", ""},
      {"/remind stretch at 5pm", "I will remind you at 17:00: stretch"},
      {"/help", "Ask with a ? or tell me with a /"},
      {"/hide", "Hiding. The tray menu brings me back."},
      {"/settings", "Opening settings."},
      {"settings?", "Opening settings."},
      {"/quit", "Bye. Quitting now."},
      {"/bye", "Bye. Quitting now."},
      {"quit?", "Bye. Quitting now."},
  };
  AppHarness h;
  h.open("pet");
  auto threads = std::make_shared<GatedThreads>();
  h.app.threads = threads;
  h.app.tasks = std::make_shared<TaskRunner>(3);

  std::vector<std::shared_ptr<RecordingReply>> replies;
  for (const Order& o : orders) {
    replies.push_back(std::make_shared<RecordingReply>());
    invoke_handler(h.app, CommandCall{"note", "ask", nlohmann::json{{"text", o.line}}.dump(),
                                      replies.back()});
  }
  for (auto& r : replies) r->wait();
  h.app.tasks.reset();  // joins the workers: every task and its handle are gone now
  threads->open();
  EXPECT_EQ(threads->wait_until_done(), 5);  // two settings, three quits
  EXPECT_EQ(h.host.run_posted(), 2);         // the main loop opens the settings

  for (std::size_t i = 0; i < std::size(orders); ++i) {
    const Order& o = orders[i];
    ASSERT_TRUE(replies[i]->ok()) << o.line << ": " << replies[i]->text();
    auto reply = nlohmann::json::parse(replies[i]->text());
    if (o.title.empty()) {
      EXPECT_FALSE(reply.at("title").get<std::string>().empty()) << o.line;
    } else {
      EXPECT_EQ(reply.at("title"), o.title) << o.line;
    }
  }
  EXPECT_NE(h.host.find("settings"), nullptr);
  // Quits that meet one already writing the record leave the ending to it: the loop is asked
  // to end at least once, never with another code.
  EXPECT_FALSE(h.host.exit_codes.empty());
  EXPECT_LE(h.host.exit_codes.size(), 3u);
  for (int code : h.host.exit_codes) EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace purrwick::testing
