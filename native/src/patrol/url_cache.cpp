#include "patrol/url_cache.h"

#include "patrol/browser.h"

#include <cstdint>

namespace purrwick {

void UrlCache::drop_elements() {
  frame_.reset();
  document_.reset();
  field_.reset();
  edited_ = false;
}

namespace {

// Whether a frame's extents stand where the window is, as the frame chosen for it stands: inside
// the window's rectangle, the window manager's frame around it aside.
bool stands_at(const Rect& frame, const Rect& window) {
  constexpr std::int64_t kDecoration = 128;
  const std::int64_t gaps[] = {
      std::int64_t{frame.left} - window.left, std::int64_t{window.right} - frame.right,
      std::int64_t{frame.top} - window.top, std::int64_t{window.bottom} - frame.bottom};
  for (std::int64_t g : gaps) {
    if (g < -2 || g > kDecoration) return false;
  }
  return true;
}

}  // namespace

// Whether the frame the cached elements were found in is still the window's. A frame follows its
// window's title: one whose name still matches it is the window's as before (one question);
// else the frame is chosen anew among the browser's frames, bound as a search is. A page that
// retitles itself several times a second leaves its frame's name behind the window's title, and
// then no frame may stand out by name: the one found for this same window, still standing where
// the window stands, is kept (another window over it would be another window in front, searched
// anew).
UrlCache::Frame UrlCache::frame_now(Accessibility& ax, Clock& clock, WindowId window,
                                    std::string_view title, const std::optional<Rect>& rect) {
  CallDeadline limit(ax, clock, clock.now() + kAddressSearch.timeout);
  if (auto name = ax.name(frame_);
      name && !title.empty() && (*name == title || name->starts_with(title))) {
    return Frame::Same;
  }
  auto root = ax.element_for_window(window);
  if (!root.ok()) {
    const std::optional<Rect> extents = ax.bounding_rect(frame_);
    return rect && extents && stands_at(*extents, *rect) ? Frame::Same : Frame::Unknown;
  }
  return ax.same_element(*root, frame_) ? Frame::Same : Frame::Other;
}

// The document's address while it is on show. The field's text only while nobody types into
// it: not while it has the focus, nor afterwards while it still holds what was typed (a browser
// keeps an edit when the focus leaves without Enter), until it shows the page's address again
// or another text comes without the focus (the page went elsewhere).
UrlCache::Read UrlCache::read_elements(Accessibility& ax, std::string_view title) {
  bool stale = false;
  if (document_) {
    // Off show, the tab was left: what is on show now is searched for.
    if (!ax.is_showing(document_).value_or(false)) return {true, std::nullopt};
    // Chromium keeps a tab it left on show to the service: the document whose name (its page's
    // title, retitled with it) does not begin the window's title is another tab's by now, or
    // its name lags behind a retitle. The field tells this once, and the next read searches.
    // A page without a title names its document nothing, and cannot be told that way.
    const std::optional<std::string> name = ax.name(document_);
    if (name && !name->empty() && !title.empty() && !title.starts_with(*name)) {
      stale = true;
    } else {
      auto address = ax.document_address(document_);
      if (address && !address->empty()) return {false, std::move(address)};
    }
  }
  if (!field_) return {true, std::nullopt};
  const std::optional<bool> focused = ax.is_focused(field_);
  auto value = element_value(ax, field_);
  if (!value || value->empty()) return {true, std::nullopt};
  if (focused.value_or(true)) {
    edited_ = true;
    typed_ = *value;
    return {stale, std::nullopt};
  }
  if (edited_) {
    if (*value == typed_ && *value != committed_) return {stale, std::nullopt};
    edited_ = false;
  }
  committed_ = *value;
  return {stale, std::move(value)};
}

void UrlCache::search(Accessibility* ax, Clock& clock, WindowId window, std::string_view title) {
  drop_elements();
  AddressSearch found = find_address_field(ax, clock, window, title);
  switch (found.outcome) {
    case AddressSearch::Outcome::Failed:
      // Forget the previous window too: its text is now stamped unread, which must not pass
      // for that window's address when it comes back to the front.
      window_ = 0;
      break;
    case AddressSearch::Outcome::NoField:
      window_ = window;
      break;
    case AddressSearch::Outcome::Found:
      window_ = window;
      frame_ = std::move(found.frame);
      document_ = std::move(found.document);
      field_ = std::move(found.field);
      committed_.clear();
      break;
  }
}

std::optional<std::string> UrlCache::address(Accessibility* ax, Clock& clock, WindowId window,
                                             std::string_view title,
                                             const std::optional<Rect>& rect, Millis age_limit) {
  // The age of the text counts only awake time: a machine that slept with the browser in
  // front has not seen its address change.
  const AwakeInstant now = clock.awake_now();
  const bool same_place = window_ == window && rect_ == rect;
  if (read_at_ && now - *read_at_ < age_limit && same_place && title_ == title) {
    return text_;
  }

  std::optional<std::string> found;
  if (!(same_place && ax && frame_)) {
    search(ax, clock, window, title);
  } else if (title_ != title) {
    switch (frame_now(*ax, clock, window, title, rect)) {
      case Frame::Same:
        break;
      case Frame::Other:
        search(ax, clock, window, title);
        break;
      case Frame::Unknown:
        // No frame stands out for the window now: nothing is read through the one found
        // before, and the next look asks again (the title stays the old one).
        rect_ = rect;
        text_.reset();
        read_at_ = clock.awake_now();
        return std::nullopt;
    }
  }
  if (frame_) {
    // What is gone is searched for anew once the text has aged, or at once on a new title.
    Read read = read_elements(*ax, title);
    if (read.stale) drop_elements();
    found = std::move(read.address);
  }
  title_ = title;
  rect_ = rect;
  text_ = found;
  read_at_ = clock.awake_now();
  return found;
}

void UrlCache::forget_window() {
  drop_elements();
  window_ = 0;
  title_.clear();
  rect_.reset();
  text_.reset();
}

}  // namespace purrwick
