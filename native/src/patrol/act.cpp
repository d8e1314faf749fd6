#include "patrol/act.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "json/record.h"
#include "patrol/ax_search.h"
#include "patrol/browser.h"
#include "patrol/watcher.h"
#include "util/diagnostics.h"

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
// else, where the pointer reaches (`pointer`), a click on its middle. True when it did, false
// when any part is missing or fails. The searches take a while, and a press goes to the element
// found wherever the selection has gone since: just before it, the tab must still be selected
// and the page in front the one sent for (`still_shown`), else none (the user moved on).
std::optional<bool> press_tab_close_button(Accessibility* ax, Clock& clock, Desktop* pointer,
                                           WindowId window,
                                           const std::function<bool()>& still_shown) {
  if (!ax) return false;
  auto found = find_close_button(ax, clock, window);
  if (!found) return false;
  if (found->selected && !ax->is_selected(found->tab).value_or(false)) return std::nullopt;
  if (!still_shown()) return std::nullopt;
  if (ax->invoke(found->button)) return true;
  if (!pointer) return false;
  auto rect = ax->bounding_rect(found->button);
  if (!rect) return false;
  PixelPoint middle{
      static_cast<std::int32_t>((static_cast<std::int64_t>(rect->left) + rect->right) / 2),
      static_cast<std::int32_t>((static_cast<std::int64_t>(rect->top) + rect->bottom) / 2)};
  return pointer->click_at(middle);
}

// The target is in front and shows its page: its tab or window is closed. None when it shows
// another page by the time the tab's button would be pressed.
std::optional<ActResult> close_target(Services& app, Desktop& desktop, const Snapshot& target,
                                      bool browser) {
  if (!browser) {
    // Asking a window that cannot be asked ends in its process being killed, with whatever
    // the user had open in it: nag instead.
    if (!desktop.accepts_close_request(target.window)) return ActResult{false, kCannotAskToClose};
    (void)desktop.request_close(target.window);  // a window that ignores it is its own choice
    return ActResult{true, "closed the window"};
  }
  std::unique_ptr<Accessibility> ax = app.new_accessibility ? app.new_accessibility() : nullptr;
  auto pressed = press_tab_close_button(ax.get(), *app.clock, &desktop, target.window, [&] {
    return desktop.foreground_window() == target.window &&
           read_window_title(desktop, target.window) == target.title;
  });
  if (!pressed) return std::nullopt;
  if (*pressed) return ActResult{true, "pressed the tab's X"};
  if (desktop.send_ctrl_w()) return ActResult{true, "closed the tab (Ctrl+W)"};
  return ActResult{false, "the keystroke was blocked"};
}

// A frame that only accessibility sees (a Wayland compositor's own client): the same checks as
// for a window, made through accessibility, and its selected tab's close button pressed through
// its own action, since neither the pointer nor a keystroke reaches such a window. None when
// it shows another page than the one sent for.
std::optional<ActResult> close_frame(Services& app, Desktop* desktop, const Snapshot& target,
                                     bool browser) {
  std::unique_ptr<Accessibility> ax = app.new_accessibility ? app.new_accessibility() : nullptr;
  if (!ax) return ActResult{false, "window is no longer in front"};
  // 0: elsewhere, 1: in front with another page, 2: in front with the page sent for.
  auto look = [&]() {
    std::optional<ActiveFrame> front = frame_in_front(*ax, desktop, app.machine.get());
    if (!front || front->id != target.window) return 0;
    return frame_title(*front) == target.title ? 2 : 1;
  };
  const int now = look();
  if (now == 0) return ActResult{false, "window is no longer in front"};
  if (now == 1) return std::nullopt;
  // Such a window cannot be asked to close at all: nag instead.
  if (!browser) return ActResult{false, kCannotAskToClose};
  auto pressed = press_tab_close_button(ax.get(), *app.clock, nullptr, target.window,
                                        [&] { return look() == 2; });
  if (!pressed) return std::nullopt;
  if (*pressed) return ActResult{true, "pressed the tab's X"};
  return ActResult{false, "the tab's X could not be pressed"};
}

struct Decision {
  std::optional<ActResult> refusal;  // answered at once
  bool browser = false;
  // The target as the watcher last saw it: a page may have retitled itself since the bust
  // (a loading tab, an unread count), and what is in front must still show that title.
  Snapshot shown;
};

Decision decide(SharedState& state, const Snapshot& target) {
  auto s = state.lock();
  if (s->config.mode != "close") return {ActResult{false, "nag mode"}};
  // A close under way (off the main thread) is the only one: a second call meanwhile could
  // press the next tab's button once the first tab has gone.
  if (s->closing) return {ActResult{false, kMovedOn}};
  const auto limit = poll_period(s->config) * 2 + Millis(500);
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
  Snapshot shown = target;
  shown.title = s->foreground->title;
  return {std::nullopt, is_browser_process(target.proc), std::move(shown)};
}

// The target (as the watcher last saw it) still in front and showing that page: closed. None
// when it shows another page (another tab since the watcher last looked). No desktop to ask is
// no way to know the target is still in front.
std::optional<ActResult> close_if_still_shown(Services& app, Desktop* desktop,
                                              const Snapshot& target, bool browser) {
  if (is_frame_id(target.window)) return close_frame(app, desktop, target, browser);
  if (!desktop || desktop->foreground_window() != target.window) {
    return ActResult{false, "window is no longer in front"};
  }
  if (read_window_title(*desktop, target.window) != target.title) return std::nullopt;
  return close_target(app, *desktop, target, browser);
}

// From the check that the target is still in front on: the close and its record.
ActResult close_and_record(Services& app, Desktop* desktop, SharedState& state,
                           const Snapshot& target, bool browser) {
  std::optional<ActResult> outcome;
  try {
    outcome = close_if_still_shown(app, desktop, target, browser);
  } catch (...) {
    state.lock()->closing = false;
    throw;
  }
  auto s = state.lock();
  s->closing = false;
  // A window that cannot be closed stays the occasion, so that it is not scolded again for as
  // long as it stays in front; any other answer ends it.
  if (outcome && outcome->reason == kCannotAskToClose && s->occasion &&
      s->occasion->target.window == target.window) {
    s->occasion->closable = false;
  } else {
    s->occasion.reset();
  }
  // The page sent for is not the one in front: met afresh, with no pause.
  if (!outcome) return {false, kMovedOn};
  s->cooldown_until = s->now() + kActCooldown;
  push_trail(*s, outcome->acted ? "closed" : "skipped", outcome->reason);
  return *outcome;
}

}  // namespace

std::string act_result_json(const ActResult& result) { return json::to_json(result); }

ActResult act(Services& app, SharedState& state, const Snapshot& target) {
  Decision d = decide(state, target);
  if (d.refusal) return *d.refusal;
  return close_and_record(app, app.desktop, state, d.shown, d.browser);
}

void act_later(Services& app, SharedHandle state, const Snapshot& target,
               std::function<void(const ActResult&)> answer) {
  Decision d = decide(*state, target);
  if (d.refusal) {
    answer(*d.refusal);
    return;
  }
  const bool browser = d.browser;
  const Snapshot shown = d.shown;
  auto work = [app = worker_view(app), state, shown, browser, answer]() mutable {
    ActResult result{false, "window is no longer in front"};
    try {
      std::unique_ptr<Desktop> desktop = app.new_desktop ? app.new_desktop() : nullptr;
      result = close_and_record(app, desktop.get(), *state, shown, browser);
    } catch (...) {
      // Whatever failed (the desktop connection too), the claim is given back, so that later
      // closes are not refused for good; the page still hears an outcome.
      diagnose_caught("closing the target");
      state->lock()->closing = false;
    }
    answer(result);
  };
  if (app.threads && app.threads->start_short_lived(work).ok()) return;
  answer(close_and_record(app, app.desktop, *state, shown, browser));
}

}  // namespace purrwick
