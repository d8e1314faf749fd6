// The watcher's browser-address cache: the address field is searched for once per window, title
// and place, and afterwards only re-read, at most once per address age limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace purrwick {

class UrlCache {
 public:
  // The address of a browser window, or none when it could not be read (no search, no field,
  // a failed or empty read). By the cache rules: the cached read while it is younger than the
  // age limit for this same window and title; else a re-read of the cached field while the
  // window keeps the title and the rectangle (`rect`, none where the desktop cannot tell) it
  // was found with; else a new search. A new title is a new page (another tab, a link
  // followed), so it makes the cached read stale at once; and since a window's frame is told
  // from its browser's other frames by its title and place, a new title or a move makes the
  // field found in it stale too: a choice made while the window sat right over a twin is not
  // kept once something tells them apart. A failed search remembers no window, so the next
  // tick searches again for whichever window is in front.
  std::optional<std::string> address(Accessibility* ax, Clock& clock, WindowId window,
                                     std::string_view title, const std::optional<Rect>& rect,
                                     Millis age_limit);

  // The window in front is no browser: drop the field, the window and the text, keep the read
  // time.
  void forget_window();

  // For tests and the benchmark.
  WindowId window() const { return window_; }
  bool has_field() const { return field_ != nullptr; }
  const std::optional<std::string>& text() const { return text_; }

 private:
  std::optional<std::string> read_field(Accessibility& ax);

  ElementRef field_;
  WindowId window_ = 0;
  std::string title_;  // the window's title when the text was read
  std::optional<Rect> rect_;  // and its rectangle
  std::optional<AwakeInstant> read_at_;
  std::optional<std::string> text_;
};

}  // namespace purrwick
