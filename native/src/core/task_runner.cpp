/*
 * Feeds posted tasks through one mutex-guarded queue to a fixed set of threads. The destructor
 * raises the stop flag under that mutex, wakes every worker and joins them.
 */
#include "core/task_runner.h"
#include "util/diagnostics.h"

namespace purrwick {

TaskRunner::TaskRunner(std::size_t workers) {
  if (workers == 0) workers = 1;
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskRunner::~TaskRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void TaskRunner::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskRunner::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Empty here means stopping. Testing the queue rather than the flag lets workers finish what
      // is still queued before they exit.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A failed task must not take its worker with it.
      diagnose_caught("a task");
    }
  }
}

}  // namespace purrwick
