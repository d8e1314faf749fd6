// A few worker threads for commands that may block for seconds (the chat's `ask`), so that the
// main thread keeps answering the other commands meanwhile. Tasks run in the order posted, up
// to `workers` at a time; a task that throws is dropped and the worker goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace purrwick {

class TaskRunner {
 public:
  explicit TaskRunner(std::size_t workers = 4);
  // Runs the tasks already posted, then joins the workers.
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // From any thread.
  void post(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace purrwick
