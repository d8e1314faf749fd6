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

// Presses the selected tab's close button through the accessibility service: its own press,
// else a pointer click on its middle. False when any part is missing or fails.
bool press_tab_close_button(Services& app, Desktop& desktop, WindowId window) {
  std::unique_ptr<Accessibility> ax = app.new_accessibility ? app.new_accessibility() : nullptr;
  if (!ax) return false;
  auto found = find_close_button(ax.get(), *app.clock, window);
  if (!found) return false;
  const ElementRef& button = *found;
  if (ax->invoke(button)) return true;
  auto rect = ax->bounding_rect(button);
  if (!rect) return false;
  PixelPoint middle{
      static_cast<std::int32_t>((static_cast<std::int64_t>(rect->left) + rect->right) / 2),
      static_cast<std::int32_t>((static_cast<std::int64_t>(rect->top) + rect->bottom) / 2)};
  return desktop.click_at(middle);
}

// The target is in front and shows its page: its tab or window is closed.
ActResult close_target(Services& app, Desktop& desktop, const Snapshot& target, bool browser) {
  if (!browser) {
    // Asking a window that cannot be asked ends in its process being killed, with whatever
    // the user had open in it: nag instead.
    if (!desktop.accepts_close_request(target.window)) return {false, kCannotAskToClose};
    (void)desktop.request_close(target.window);  // a window that ignores it is its own choice
    return {true, "closed the window"};
  }
  if (press_tab_close_button(app, desktop, target.window)) return {true, "pressed the tab's X"};
  if (desktop.send_ctrl_w()) return {true, "closed the tab (Ctrl+W)"};
  return {false, "the keystroke was blocked"};
}

struct Decision {
  std::optional<ActResult> refusal;  // answered at once
  bool browser = false;
};

Decision decide(SharedState& state, const Snapshot& target) {
  auto s = state.lock();
  if (s->config.mode != "close") return {ActResult{false, "nag mode"}};
  // A close under way (off the main thread) is the only one: a second call meanwhile could
  // press the next tab's button once the first tab has gone.
  if (s->closing) return {ActResult{false, kMovedOn}};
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
    return {ActResult{false, kMovedOn}};
  }
  s->closing = true;
  return {std::nullopt, is_browser_process(target.proc)};
}

// From the check that the target is still in front on: the close and its record. No desktop
// to ask is no way to know the target is still in front.
ActResult close_and_record(Services& app, Desktop* desktop, SharedState& state,
                           const Snapshot& target, bool browser) {
  ActResult result;
  try {
    if (!desktop || desktop->foreground_window() != target.window) {
      result = {false, "window is no longer in front"};
    } else if (read_window_title(*desktop, target.window) != target.title) {
      // Another tab since the watcher last looked: the page sent for is not the one in front.
      auto s = state.lock();
      s->closing = false;
      s->occasion.reset();
      return {false, kMovedOn};
    } else {
      result = close_target(app, *desktop, target, browser);
    }
  } catch (...) {
    state.lock()->closing = false;
    throw;
  }
  auto s = state.lock();
  s->closing = false;
  s->cooldown_until = s->now() + kActCooldown;
  s->occasion.reset();
  push_trail(*s, result.acted ? "closed" : "skipped", result.reason);
  return result;
}

}  // namespace

std::string act_result_json(const ActResult& result) { return json::to_json(result); }

ActResult act(Services& app, SharedState& state, const Snapshot& target) {
  Decision d = decide(state, target);
  if (d.refusal) return *d.refusal;
  return close_and_record(app, app.desktop, state, target, d.browser);
}

void act_later(Services& app, SharedHandle state, const Snapshot& target,
               std::function<void(const ActResult&)> answer) {
  Decision d = decide(*state, target);
  if (d.refusal) {
    answer(*d.refusal);
    return;
  }
  const bool browser = d.browser;
  auto work = [app = worker_view(app), state, target, browser, answer]() mutable {
    ActResult result{false, "window is no longer in front"};
    try {
      std::unique_ptr<Desktop> desktop = app.new_desktop ? app.new_desktop() : nullptr;
      result = close_and_record(app, desktop.get(), *state, target, browser);
    } catch (...) {
      // close_and_record gave the claim back; the page still hears an outcome.
    }
    answer(result);
  };
  if (app.threads && app.threads->start_short_lived(work).ok()) return;
  answer(close_and_record(app, app.desktop, *state, target, browser));
}

}  // namespace purrwick
