// The page in front, as the patrol reads it: the window (or, where the display server names
// none, the one active accessibility frame), its title and process, read safely; and the check
// `act` makes, afresh before each step, that what is in front is still the page it was sent for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/snapshot.h"
#include "patrol/url_cache.h"
#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/machine.h"

namespace purrwick {

// Texts from other programs are capped before they go anywhere (characters).
inline constexpr std::size_t kTitleLimit = 1023;
inline constexpr std::size_t kAddressLimit = 2048;

// Outside text made safe to carry: valid UTF-8, and no longer than the limit.
std::string safe_text(std::string raw, std::size_t limit);

// A window's title as the patrol reads it: valid UTF-8, capped.
std::string read_window_title(Desktop& desktop, WindowId window);
// The same of an accessibility frame's name.
std::string frame_title(const ActiveFrame& frame);

// The process name of a pid (canonical, safe); empty when unknown.
std::string process_of(Desktop* desktop, Machine* machine, std::uint32_t pid);
// Whether a process name is this program's own.
bool is_own_process(std::string_view name);

// The page in front as accessibility names it, for a desktop whose display server names no
// window there: the one active frame of another program. Several programs'
// frames marked active leave no way to tell, and give none; so does a frame of ours alone.
std::optional<ActiveFrame> frame_in_front(Accessibility& ax, Desktop* desktop, Machine* machine);

// Whether the page in front is the target's: elsewhere (another window in front, or none that
// can be told), another page in the target's window, or the target's page.
enum class FrontLook { Elsewhere, OtherPage, Target };

// One page's identity, checked afresh at each look: the same window, and the same committed
// address where one was read at the bust and can be read now; only where no address can be
// read does the title tell (a page that retitles itself, an unread count, stays the page).
class FrontCheck {
 public:
  // `desktop` and `ax` may be missing: without a desktop only a frame can be seen, without a
  // client no address is read.
  FrontCheck(Desktop* desktop, Accessibility* ax, Clock& clock, Machine* machine, Snapshot target,
             bool address_known);

  FrontLook look();

 private:
  FrontLook look_at_window();
  FrontLook look_at_frame();
  // The same page by its address where it can be read, else by its title.
  bool same_page(std::string_view title, const std::optional<Rect>& rect);

  Desktop* desktop_;
  Accessibility* ax_;
  Clock& clock_;
  Machine* machine_;
  Snapshot target_;
  bool by_address_;
  UrlCache addresses_;
};

}  // namespace purrwick
