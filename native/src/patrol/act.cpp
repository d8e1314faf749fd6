#include "patrol/act.h"

#include <algorithm>
#include <array>

#include "json/record.h"
#include "patrol/ax_search.h"
#include "patrol/browser.h"
#include "patrol/watcher.h"

namespace purrwick::json {

template <>
struct RecordTraits<ActResult> {
  static constexpr std::string_view name = "ActResult";
  static constexpr auto fields = std::to_array({
      field<&ActResult::acted>("acted", kRequired),
      field<&ActResult::reason>("reason", kRequired),
  });
};

}  // namespace purrwick::json

namespace purrwick {

namespace {

constexpr SearchOptions kActButtonSearch{ControlType::Button, 4, Millis(400), Millis(100)};

// Presses the selected tab's close button through the accessibility service: its default
// action, else a pointer click on its middle. False when any part is missing or fails.
bool press_tab_close_button(Services& app, WindowId window) {
  std::unique_ptr<Accessibility> ax = app.new_accessibility ? app.new_accessibility() : nullptr;
  if (!ax) return false;
  auto tab = find_selected_tab(ax.get(), *app.clock, window);
  if (!tab) return false;
  auto buttons = find_descendants(*ax, *app.clock, *tab, kActButtonSearch);
  if (!buttons.ok() || buttons->empty()) return false;
  const ElementRef& button = buttons->front();
  if (ax->invoke(button)) return true;
  auto rect = ax->bounding_rect(button);
  if (!rect) return false;
  PixelPoint middle{
      static_cast<std::int32_t>((static_cast<std::int64_t>(rect->left) + rect->right) / 2),
      static_cast<std::int32_t>((static_cast<std::int64_t>(rect->top) + rect->bottom) / 2)};
  return app.desktop->click_at(middle);
}

// The target is in front and shows its page: its tab or window is closed.
ActResult close_target(Services& app, const Snapshot& target, bool browser) {
  Desktop& desktop = *app.desktop;
  if (!browser) {
    // Asking a window that cannot be asked ends in its process being killed, with whatever
    // the user had open in it: nag instead.
    if (!desktop.accepts_close_request(target.window)) return {false, kCannotAskToClose};
    (void)desktop.request_close(target.window);  // a window that ignores it is its own choice
    return {true, "closed the window"};
  }
  if (press_tab_close_button(app, target.window)) return {true, "pressed the tab's X"};
  if (desktop.send_ctrl_w()) return {true, "closed the tab (Ctrl+W)"};
  return {false, "the keystroke was blocked"};
}

}  // namespace

std::string act_result_json(const ActResult& result) { return json::to_json(result); }

ActResult act(Services& app, SharedState& state, const Snapshot& target) {
  bool browser = false;
  std::string last_title;  // the title of the window in front at the watcher's last look
  {
    auto s = state.lock();
    if (s->config.mode != "close") return {false, "nag mode"};
    const auto limit = Millis(
        std::max<std::uint64_t>(std::min<std::uint64_t>(s->config.poll_ms, 1u << 30), 250) * 2 +
        500);
    const bool fresh = s->last_match_at && s->now() - *s->last_match_at <= limit;
    // The target is the page this intervention was sent for, the watcher's last look at the
    // window in front still shows it, and what matched there is the site that was spent.
    const bool sent_for = s->occasion && s->occasion->target == target;
    const bool still_shown =
        sent_for && s->foreground &&
        shows_same_page(target, *s->foreground,
                        s->foreground_address_known && s->occasion->address_known);
    const bool same_site = sent_for && s->matched && *s->matched == s->occasion->site;
    if (!fresh || !sent_for || !still_shown || !same_site) {
      // Whatever was under way is over: a page that is still spent is met afresh.
      s->occasion.reset();
      return {false, kMovedOn};
    }
    browser = is_browser_process(target.proc);
    last_title = s->foreground->title;
  }

  ActResult result;
  if (app.desktop->foreground_window() != target.window) {
    result = {false, "window is no longer in front"};
  } else if (read_window_title(*app.desktop, target.window) != last_title) {
    // Another tab since the watcher last looked: the page it judged is not the one in front.
    state.lock()->occasion.reset();
    return {false, kMovedOn};
  } else {
    result = close_target(app, target, browser);
  }

  auto s = state.lock();
  s->cooldown_until = s->now() + kActCooldown;
  s->occasion.reset();
  push_trail(*s, result.acted ? "closed" : "skipped", result.reason);
  return result;
}

}  // namespace purrwick
