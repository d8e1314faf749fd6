/*
 * Reads titles and process names into safe text and decides whether a given page is still the one
 * in front. FrontCheck takes one of two paths by the kind of window id: a desktop window or an
 * accessibility frame. Both compare the page through same_page and confirm afterwards that the
 * target is still in front where time may have passed.
 */
#include "patrol/front.h"

#include "patrol/browser.h"
#include "text/process_name.h"
#include "text/unicode.h"

namespace purrwick {

// Repair comes before the cut, so the limit counts characters of text that is already valid.
std::string safe_text(std::string raw, std::size_t limit) {
  std::string text = is_valid_utf8(raw) ? std::move(raw) : repair_utf8(raw);
  truncate_chars(text, limit);
  return text;
}

std::string read_window_title(Desktop& desktop, WindowId window) {
  return safe_text(desktop.window_title(window), kTitleLimit);
}

std::string frame_title(const ActiveFrame& frame) { return safe_text(frame.title, kTitleLimit); }

// A zero pid or a missing desktop leaves the path empty, and the name is then made from that empty
// path.
std::string process_of(Desktop* desktop, Machine* machine, std::uint32_t pid) {
  std::string path = pid && desktop ? desktop->process_image_path(pid) : std::string();
  std::string name = process_name_from_path(path);
  if (machine) name = machine->canonical_process_name(std::move(name));
  return safe_text(std::move(name), kTitleLimit);
}

bool is_own_process(std::string_view name) {
  return name.size() == 8 && ascii_lower(name) == "purrwick";
}

std::optional<ActiveFrame> frame_in_front(Accessibility& ax, Desktop* desktop, Machine* machine) {
  std::optional<ActiveFrame> found;
  for (ActiveFrame& f : ax.active_frames()) {
    // A frame whose process can't be named isn't taken for this program's own, so it still counts
    // as a candidate.
    if (f.pid == 0 || is_own_process(process_of(desktop, machine, f.pid))) continue;
    if (found) return std::nullopt;
    found = std::move(f);
  }
  return found;
}

// by_address_ reads target_ after the parameter was moved from, which relies on target_ being
// declared before it in the class.
FrontCheck::FrontCheck(Desktop* desktop, Accessibility* ax, Clock& clock, Machine* machine,
                       Snapshot target, bool address_known)
    : desktop_(desktop),
      ax_(ax),
      clock_(clock),
      machine_(machine),
      target_(std::move(target)),
      // A page without an address at the bust (no browser, or none read) has only its title.
      by_address_(address_known && !target_.url.empty() && is_browser_process(target_.proc)) {}

FrontLook FrontCheck::look() {
  return is_frame_id(target_.window) ? look_at_frame() : look_at_window();
}

// The window's page is read first and the window in front last: the address may take a
// search, and the answer holds for the instant after its last read.
FrontLook FrontCheck::look_at_window() {
  if (!desktop_) return FrontLook::Elsewhere;
  const std::string title = read_window_title(*desktop_, target_.window);
  const bool same = same_page(title, desktop_->window_rect(target_.window));
  if (desktop_->foreground_window() != target_.window) return FrontLook::Elsewhere;
  return same ? FrontLook::Target : FrontLook::OtherPage;
}

FrontLook FrontCheck::look_at_frame() {
  if (!ax_) return FrontLook::Elsewhere;
  auto in_front = [&] {
    std::optional<ActiveFrame> front = frame_in_front(*ax_, desktop_, machine_);
    return front && front->id == target_.window ? front : std::nullopt;
  };
  std::optional<ActiveFrame> front = in_front();
  if (!front) return FrontLook::Elsewhere;
  const bool same = same_page(frame_title(*front), std::nullopt);
  // The address search may have taken time, so the frame is looked up again; a title comparison
  // takes none and needs no second look.
  if (by_address_ && !in_front()) return FrontLook::Elsewhere;
  return same ? FrontLook::Target : FrontLook::OtherPage;
}

bool FrontCheck::same_page(std::string_view title, const std::optional<Rect>& rect) {
  if (by_address_ && ax_) {
    // No age: every look reads the address afresh.
    auto address = addresses_.address(ax_, clock_, target_.window, title, rect, Millis(0));
    // An address that can be read decides alone, even when the title has changed. It gets the same
    // repair and cap before the comparison.
    if (address) return safe_text(std::move(*address), kAddressLimit) == target_.url;
  }
  return title == target_.title;
}

}  // namespace purrwick
