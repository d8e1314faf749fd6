// A desktop for tests: every answer is a public field a test sets, every action is recorded.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace purrwick::testing {

struct FakeWindow {
  std::string title;
  std::uint32_t pid = 0;
  std::optional<Rect> rect;
};

class FakeDesktop : public Desktop {
 public:
  WindowId foreground_window() override {
    auto l = enter();
    ++foreground_reads;
    return foreground;
  }
  std::string window_title(WindowId w) override {
    auto l = enter();
    auto it = windows.find(w);
    return it == windows.end() ? std::string() : it->second.title;
  }
  std::uint32_t window_pid(WindowId w) override {
    auto l = enter();
    auto it = windows.find(w);
    return it == windows.end() ? 0 : it->second.pid;
  }
  std::string process_image_path(std::uint32_t pid) override {
    auto l = enter();
    auto it = image_paths.find(pid);
    return it == image_paths.end() ? std::string() : it->second;
  }
  std::optional<Rect> window_rect(WindowId w) override {
    auto l = enter();
    auto it = windows.find(w);
    return it == windows.end() ? std::nullopt : it->second.rect;
  }
  std::optional<WorkArea> work_area() override {
    auto l = enter();
    return area;
  }
  bool wait_for_work_area_change(std::chrono::milliseconds limit) override {
    auto l = enter();
    waits.push_back(limit);
    return tells_changes;
  }
  std::optional<PixelPoint> cursor_position() override {
    auto l = enter();
    ++cursor_reads;
    return cursor;
  }
  std::optional<std::uint64_t> input_idle_ms() override {
    auto l = enter();
    return idle_ms;
  }
  // As the real one: the window is checked in the same step as the input lands.
  InputResult send_ctrl_w(WindowId w) override {
    if (before_input) before_input();
    auto l = enter();
    if (foreground != w) return InputResult::NotInFront;
    ++ctrl_w_count;
    return ctrl_w_result ? InputResult::Sent : InputResult::Failed;
  }
  InputResult click_at(PixelPoint p, WindowId w) override {
    if (before_input) before_input();
    auto l = enter();
    auto it = windows.find(w);
    if (foreground != w ||
        (it != windows.end() && it->second.rect && !contains(*it->second.rect, p))) {
      return InputResult::NotInFront;
    }
    clicks.push_back(p);
    return click_result ? InputResult::Sent : InputResult::Failed;
  }
  bool accepts_close_request(WindowId w) override {
    auto l = enter();
    return !refuses_close.count(w);
  }
  bool request_close(WindowId w) override {
    auto l = enter();
    if (refuses_close.count(w)) return false;
    close_requests.push_back(w);
    return close_result;
  }

  // Answers.
  std::mutex m;
  WindowId foreground = 0;
  std::set<WindowId> refuses_close;  // windows without a polite close protocol
  std::map<WindowId, FakeWindow> windows;
  std::map<std::uint32_t, std::string> image_paths;
  std::optional<WorkArea> area = WorkArea{0, 0, 1920, 1040};
  std::optional<PixelPoint> cursor = PixelPoint{0, 0};
  std::optional<std::uint64_t> idle_ms = 0;
  bool ctrl_w_result = true;
  bool click_result = true;
  bool close_result = true;
  bool tells_changes = true;  // wait_for_work_area_change returns at once, as if told
  // The world changing in the instant before an input lands, and before every call (both
  // called without the lock held).
  std::function<void()> before_input;
  std::function<void()> on_call;

  std::unique_lock<std::mutex> enter() {
    if (on_call) on_call();
    return std::unique_lock(m);
  }

  // Records.
  int foreground_reads = 0;
  int cursor_reads = 0;
  int ctrl_w_count = 0;
  std::vector<PixelPoint> clicks;
  std::vector<WindowId> close_requests;
  std::vector<std::chrono::milliseconds> waits;  // wait_for_work_area_change's limits
};

// A connection of its own onto a shared fake desktop, for code that opens its own (a thread's
// desktop): what it reads and does lands on the shared one.
class FakeDesktopView : public Desktop {
 public:
  explicit FakeDesktopView(FakeDesktop& desktop) : d_(desktop) {}
  WindowId foreground_window() override { return d_.foreground_window(); }
  std::string window_title(WindowId w) override { return d_.window_title(w); }
  std::uint32_t window_pid(WindowId w) override { return d_.window_pid(w); }
  std::string process_image_path(std::uint32_t pid) override { return d_.process_image_path(pid); }
  std::optional<Rect> window_rect(WindowId w) override { return d_.window_rect(w); }
  std::optional<WorkArea> work_area() override { return d_.work_area(); }
  bool wait_for_work_area_change(std::chrono::milliseconds limit) override {
    return d_.wait_for_work_area_change(limit);
  }
  std::optional<PixelPoint> cursor_position() override { return d_.cursor_position(); }
  std::optional<std::uint64_t> input_idle_ms() override { return d_.input_idle_ms(); }
  InputResult send_ctrl_w(WindowId w) override { return d_.send_ctrl_w(w); }
  InputResult click_at(PixelPoint p, WindowId w) override { return d_.click_at(p, w); }
  bool accepts_close_request(WindowId w) override { return d_.accepts_close_request(w); }
  bool request_close(WindowId w) override { return d_.request_close(w); }

 private:
  FakeDesktop& d_;
};

}  // namespace purrwick::testing
