#include "patrol/act.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "json/record.h"
#include "patrol/ax_search.h"
#include "patrol/browser.h"
#include "patrol/front.h"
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

// The refusals of a tab that cannot be told for sure to be the page in front: no button is
// pressed and no key sent, since either would close every tab of a multi-selection.
constexpr const char* kSeveralTabs = "several tabs are selected";
constexpr const char* kTabsUnread = "the tabs could not all be read";

ActResult keystroke_outcome(InputResult sent) {
  switch (sent) {
    case InputResult::Sent:
      return {true, "closed the tab (Ctrl+W)"};
    case InputResult::NotInFront:
      return {false, "window is no longer in front"};
    case InputResult::Failed:
      break;
  }
  return {false, "the keystroke was blocked"};
}

// The point a click on the element aims at: its middle.
std::optional<PixelPoint> middle_of(Accessibility& ax, const ElementRef& element) {
  auto rect = ax.bounding_rect(element);
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return std::nullopt;
  return PixelPoint{
      static_cast<std::int32_t>((static_cast<std::int64_t>(rect->left) + rect->right) / 2),
      static_cast<std::int32_t>((static_cast<std::int64_t>(rect->top) + rect->bottom) / 2)};
}

// One close, each of its roads checked immediately before it acts: the page in front is still
// the target's (`front`), its tab still the window's only selected one, and for the pointer,
// the element at the point the button found. Neither the pointer nor a keystroke reaches a
// frame that only accessibility sees. None when the target's page is not in front any more by
// the time a road would act (the user moved on).
class Closer {
 public:
  Closer(Services& app, Desktop* desktop, Accessibility* ax, const Snapshot& target,
         bool address_known)
      : app_(app),
        desktop_(desktop),
        ax_(ax),
        target_(target),
        front_(desktop, ax, *app.clock, app.machine.get(), target, address_known) {}

  std::optional<ActResult> close(bool browser) {
    const FrontLook now = front_.look();
    if (now == FrontLook::Elsewhere) return ActResult{false, "window is no longer in front"};
    if (now == FrontLook::OtherPage) return std::nullopt;
    const bool frame = is_frame_id(target_.window);
    if (!browser) {
      // Asking a window that cannot be asked ends in its process being killed, with whatever
      // the user had open in it (and a frame cannot be asked at all): nag instead.
      if (frame || !desktop_->accepts_close_request(target_.window)) {
        return ActResult{false, kCannotAskToClose};
      }
      (void)desktop_->request_close(target_.window);  // a window that ignores it is its own choice
      return ActResult{true, "closed the window"};
    }
    FrontTab tab = find_front_tab(ax_, *app_.clock, target_.window);
    if (tab.outcome == FrontTab::Outcome::Several) return ActResult{false, kSeveralTabs};
    if (tab.outcome == FrontTab::Outcome::CutShort) return ActResult{false, kTabsUnread};
    if (tab.outcome == FrontTab::Outcome::Tab && tab.button) {
      if (!still_shown(tab)) return std::nullopt;
      if (ax_->invoke(*tab.button)) return ActResult{true, "pressed the tab's X"};
      if (auto point = frame ? std::nullopt : middle_of(*ax_, *tab.button)) {
        if (!still_shown(tab)) return std::nullopt;
        // Whatever covers the button now (a menu, the strip scrolled) would take the click.
        auto at = ax_->element_at_point(tab.window, *point);
        if (at && ax_->same_element(*at, *tab.button)) {
          const InputResult clicked = desktop_->click_at(*point, target_.window);
          if (clicked == InputResult::Sent) return ActResult{true, "pressed the tab's X"};
          if (clicked == InputResult::NotInFront) {
            return ActResult{false, "window is no longer in front"};
          }
        }
      }
    }
    if (frame) return ActResult{false, "the tab's X could not be pressed"};
    const bool shown = tab.outcome == FrontTab::Outcome::Tab ? still_shown(tab)
                                                             : front_.look() == FrontLook::Target;
    if (!shown) return std::nullopt;
    return keystroke_outcome(desktop_->send_ctrl_w(target_.window));
  }

 private:
  bool still_shown(const FrontTab& tab) {
    return still_front_tab(*ax_, tab) && front_.look() == FrontLook::Target;
  }

  Services& app_;
  Desktop* desktop_;
  Accessibility* ax_;
  const Snapshot& target_;
  FrontCheck front_;
};

struct Decision {
  std::optional<ActResult> refusal;  // answered at once
  bool browser = false;
  // The target as the watcher last saw it: its address as at the bust, and its latest title,
  // which is all there is to tell the page by where no address can be read.
  Snapshot shown;
  bool address_known = false;  // at the bust and at the watcher's last look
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
  const bool sent_for = s->intervention && s->intervention->target == target;
  const bool address_known =
      sent_for && s->foreground_address_known && s->intervention->address_known;
  const bool still_shown =
      sent_for && s->foreground && shows_same_page(target, *s->foreground, address_known);
  const bool same_site = sent_for && s->matched && *s->matched == s->intervention->site;
  if (!fresh || !sent_for || !still_shown || !same_site) {
    // Whatever was under way is over: a page that is still spent is met afresh.
    s->intervention.reset();
    return {ActResult{false, kMovedOn}};
  }
  s->closing = true;
  Snapshot shown = target;
  shown.title = s->foreground->title;
  return {std::nullopt, is_browser_process(target.proc), std::move(shown), address_known};
}

// From the check that the target is still in front on: the close and its record.
// No desktop to ask is no way to know the target is still in front.
ActResult close_and_record(Services& app, Desktop* desktop, SharedState& state, const Decision& d) {
  std::optional<ActResult> outcome;
  try {
    std::unique_ptr<Accessibility> ax = app.new_accessibility ? app.new_accessibility() : nullptr;
    outcome = Closer(app, desktop, ax.get(), d.shown, d.address_known).close(d.browser);
  } catch (...) {
    state.lock()->closing = false;
    throw;
  }
  auto s = state.lock();
  s->closing = false;
  // A window that cannot be closed stays the intervention, so that it is not scolded again for as
  // long as it stays in front; any other answer ends it.
  if (outcome && outcome->reason == kCannotAskToClose && s->intervention &&
      s->intervention->target.window == d.shown.window) {
    s->intervention->closable = false;
  } else {
    s->intervention.reset();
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
  return close_and_record(app, app.desktop, state, d);
}

void act_later(Services& app, SharedHandle state, const Snapshot& target,
               std::function<void(const ActResult&)> answer) {
  Decision d = decide(*state, target);
  if (d.refusal) {
    answer(*d.refusal);
    return;
  }
  auto work = [app = worker_view(app), state, d, answer]() mutable {
    ActResult result{false, "window is no longer in front"};
    try {
      std::unique_ptr<Desktop> desktop = app.new_desktop ? app.new_desktop() : nullptr;
      result = close_and_record(app, desktop.get(), *state, d);
    } catch (...) {
      // Whatever failed (the desktop connection too), the claim is given back, so that later
      // closes are not refused for good; the page still hears an outcome.
      diagnose_caught("closing the target");
      state->lock()->closing = false;
    }
    answer(result);
  };
  if (app.threads && app.threads->start_short_lived(work).ok()) return;
  answer(close_and_record(app, app.desktop, *state, d));
}

}  // namespace purrwick
