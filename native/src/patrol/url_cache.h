// The watcher's browser-address cache: where a window's address can be read is searched for
// once per window and place, and afterwards only re-read, at most once per address age limit.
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
  // The page's address in a browser window, or none when it could not be read (no search,
  // nothing found, a failed or empty read, a field being edited). The address is the one the
  // page loaded: the selected tab's document's, else the address field's while it is not
  // being edited (see read_elements); a text being typed is never a page's address.
  //
  // By the cache rules: the cached read while it is younger than the age limit for this same
  // window, title and rectangle (`rect`, none where the desktop cannot tell); else a re-read of
  // what was found, while the window keeps the rectangle it was found with. A new title (a page
  // that retitles itself, another tab, a link followed) makes the cached read stale at once,
  // and what was found is re-read only once the window's frame is still the one it was found
  // in (its name follows the window's title, or it is chosen again): since a window's frame is told
  // from its browser's other frames by its title and place, a choice made while the window sat
  // right over a twin is not kept once something tells them apart. A move, another window, or a
  // read that finds what was found gone searches anew. A failed search remembers no window, so the
  // next tick searches again for whichever window is in front.
  std::optional<std::string> address(Accessibility* ax, Clock& clock, WindowId window,
                                     std::string_view title, const std::optional<Rect>& rect,
                                     Millis age_limit);

  // The window in front is no browser: drop what was found, the window and the text, keep the
  // read time.
  void forget_window();

  // For tests and the benchmark.
  WindowId window() const { return window_; }
  bool has_field() const { return field_ != nullptr || document_ != nullptr; }
  const std::optional<std::string>& text() const { return text_; }

 private:
  enum class Frame { Same, Other, Unknown };
  struct Read {
    bool stale = false;  // what was found is gone: search again
    std::optional<std::string> address;
  };
  Frame frame_now(Accessibility& ax, Clock& clock, WindowId window, std::string_view title,
                  const std::optional<Rect>& rect);
  Read read_elements(Accessibility& ax, std::string_view title);
  void search(Accessibility* ax, Clock& clock, WindowId window, std::string_view title);
  void drop_elements();

  ElementRef frame_;       // the window's element the search ran in
  ElementRef document_;    // where the address is read: the selected tab's document,
  ElementRef field_;       // else the address field
  bool edited_ = false;    // the field was seen being typed into, and not yet given up
  std::string typed_;      // its text as last seen with the focus
  std::string committed_;  // its text as last read without
  WindowId window_ = 0;
  std::string title_;         // the window's title when the text was read
  std::optional<Rect> rect_;  // and its rectangle
  std::optional<AwakeInstant> read_at_;
  std::optional<std::string> text_;
};

}  // namespace purrwick
