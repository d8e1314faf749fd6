// The thread service for tests: work runs inline on the caller's thread, so that a test sees
// its effects at once; or, with `hold`, short-lived work is kept for the test to run; a start
// can be refused from the n-th on, as a system out of threads would.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.h"

namespace purrwick::testing {

class FakeThreads : public Threads {
 public:
  Status start_long_lived(std::function<void()> body) override {
    if (!admit()) return fail(std::string("Resource temporarily unavailable"));
    body();
    return {};
  }
  Status start_short_lived(std::function<void()> work) override {
    if (!admit()) return fail(std::string("Resource temporarily unavailable"));
    if (hold) {
      std::lock_guard l(m_);
      held.push_back(std::move(work));
      return {};
    }
    work();
    return {};
  }

  // Runs the held work, oldest first; returns how much ran.
  int run_held() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard l(m_);
      now.swap(held);
    }
    for (auto& w : now) w();
    return static_cast<int>(now.size());
  }

  bool hold = false;
  std::optional<int> refuse_from;  // the start (counted from 1) from which every one fails
  std::vector<std::function<void()>> held;
  int starts = 0;

 private:
  bool admit() {
    std::lock_guard l(m_);
    ++starts;
    return !refuse_from || starts < *refuse_from;
  }
  std::mutex m_;
};

}  // namespace purrwick::testing
