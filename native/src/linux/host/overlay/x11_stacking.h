// Keeping the program's override-redirect windows (the overlay, the hit-box) in their place in
// the stacking of GTK's X11 display, on the main thread.
#pragma once

#include <functional>
#include <vector>

namespace purrwick::linux_platform {

// One child of the root window, as the stacking sees it.
struct StackedWindow {
  bool viewable = false;
  bool override_redirect = false;
};

// Where the program's override-redirect windows go: above every managed window, except the
// program's own always-on-top windows (the note popup) when these are the topmost managed
// ones, which stay above them. `bottom_first` lists the root's children; `describe` tells what
// one of them is (asked only of those the decision needs, from the top down); `ours` and `over`
// hold root children. The answer is the window to stack ours just below, or 0 for the top.
unsigned long place_ours(const std::vector<unsigned long>& bottom_first,
                         const std::function<StackedWindow(unsigned long)>& describe,
                         const std::vector<unsigned long>& ours,
                         const std::vector<unsigned long>& over);

// Keeps the program's override-redirect windows above every managed window: a window manager
// that raises a window to the very top would otherwise stack it above the overlay. The
// program's own always-on-top windows go above them when they are on top.
class X11Stacking {
 public:
  // `ours` lists the windows to keep on top, bottom first; `over` the program's shown windows
  // that stand above them (client windows: their frames are found here). Both are asked on
  // every restack and every hit-box move, so they must not ask the X server.
  X11Stacking(std::function<std::vector<unsigned long>()> ours,
              std::function<std::vector<unsigned long>()> over);
  ~X11Stacking();
  void raise_ours();
  void handle_xevent(const void* xevent);

 private:
  std::function<std::vector<unsigned long>()> ours_;
  std::function<std::vector<unsigned long>()> over_;
  void* display_ = nullptr;
  unsigned long root_ = 0;
};

}  // namespace purrwick::linux_platform
