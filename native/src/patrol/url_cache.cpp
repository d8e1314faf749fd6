#include "patrol/url_cache.h"

#include "patrol/browser.h"

namespace purrwick {

std::optional<std::string> UrlCache::read_field(Accessibility& ax) {
  auto value = element_value(ax, field_);
  if (!value || value->empty()) {
    field_.reset();
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> UrlCache::address(Accessibility* ax, Clock& clock, WindowId window,
                                             std::string_view title,
                                             const std::optional<Rect>& rect, Millis age_limit) {
  // The age of the text counts only awake time: a machine that slept with the browser in
  // front has not seen its address change.
  const AwakeInstant now = clock.awake_now();
  const bool same_look = window_ == window && title_ == title && rect_ == rect;
  if (read_at_ && now - *read_at_ < age_limit && same_look) {
    return text_;
  }

  std::optional<std::string> found;
  if (same_look && field_ && ax) {
    found = read_field(*ax);
  } else {
    field_.reset();
    AddressSearch search = find_address_field(ax, clock, window);
    switch (search.outcome) {
      case AddressSearch::Outcome::Failed:
        // Forget the previous window too: its text is now stamped unread, which must not pass
        // for that window's address when it comes back to the front.
        window_ = 0;
        break;
      case AddressSearch::Outcome::NoField:
        window_ = window;
        break;
      case AddressSearch::Outcome::Field:
        window_ = window;
        field_ = std::move(search.field);
        found = read_field(*ax);
        break;
    }
  }
  title_ = title;
  rect_ = rect;
  text_ = found;
  read_at_ = clock.awake_now();
  return found;
}

void UrlCache::forget_window() {
  field_.reset();
  window_ = 0;
  title_.clear();
  rect_.reset();
  text_.reset();
}

}  // namespace purrwick
