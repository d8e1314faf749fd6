// The watcher's browser-address cache: the address field is searched for once per window and
// afterwards only re-read, at most once per address age limit.
#pragma once

#include <optional>
#include <string>

#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace purrwick {

class UrlCache {
 public:
  // The address of a browser window, by the cache rules: the cached text while it is younger
  // than the age limit for this same window; else a re-read of the cached field; else a new
  // search. A failed search remembers no window, so the next tick searches again for whichever
  // window is in front.
  std::string address(Accessibility* ax, Clock& clock, WindowId window, Millis age_limit);

  // The window in front is no browser: drop the field, the window and the text, keep the read
  // time.
  void forget_window();

  // For tests and the benchmark.
  WindowId window() const { return window_; }
  bool has_field() const { return field_ != nullptr; }
  const std::string& text() const { return text_; }

 private:
  std::string read_field(Accessibility& ax);

  ElementRef field_;
  WindowId window_ = 0;
  std::optional<AwakeInstant> read_at_;
  std::string text_;
};

}  // namespace purrwick
