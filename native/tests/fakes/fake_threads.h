// The thread service for tests: work runs inline on the caller's thread, so that a test sees
// its effects at once; or, with `hold`, short-lived work is kept for the test to run; or, in
// run_after_return, it runs only once its caller has returned, as a real thread's work may;
// a start can be refused from the n-th on, as a system out of threads would.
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

  // Runs `caller`, keeping the short-lived work it starts; then, once it has returned and its
  // locals are gone, `between` (the test's chance to end what the caller was lent), then the
  // kept work, oldest first, and what that work starts in turn. Returns how much work ran
  // after the caller.
  int run_after_return(const std::function<void()>& caller,
                       const std::function<void()>& between = nullptr) {
    const bool was = hold;
    hold = true;
    caller();
    if (between) between();
    int n = 0;
    while (int ran = run_held()) n += ran;
    hold = was;
    return n;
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
