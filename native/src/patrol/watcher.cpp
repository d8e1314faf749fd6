#include "patrol/watcher.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "patrol/browser.h"
#include "patrol/nudges.h"
#include "patrol/status.h"
#include "text/unicode.h"
#include "util/diagnostics.h"

namespace purrwick {

Watcher::Watcher(Services& app, SharedHandle state, std::unique_ptr<Desktop> desktop,
                 std::unique_ptr<Accessibility> address_client,
                 std::unique_ptr<Accessibility> close_point_client)
    : app_(app),
      state_(std::move(state)),
      desktop_(std::move(desktop)),
      address_client_(std::move(address_client)),
      close_point_client_(std::move(close_point_client)),
      previous_tick_(app.clock->awake_now()) {}

Sighting Watcher::sample(WindowId window) {
  Snapshot s;
  s.window = window;
  s.title = read_window_title(*desktop_, window);
  s.pid = desktop_->window_pid(window);
  return sample_page(std::move(s));
}

Sighting Watcher::sample_frame(const ActiveFrame& frame) {
  Snapshot s;
  s.window = frame.id;
  s.title = frame_title(frame);
  s.pid = frame.pid;
  return sample_page(std::move(s));
}

// The process behind the page and, for a browser, its address.
Sighting Watcher::sample_page(Snapshot page) {
  Sighting seen;
  Snapshot& s = seen.page;
  s = std::move(page);
  s.proc = process_of(desktop_.get(), app_.machine.get(), s.pid);
  // Our own windows leave the browser's cached address alone: back from the note popup, the
  // browser's page reads as it did, not as a fresh search that may come back empty.
  if (is_own_process(s.proc)) return seen;
  if (is_browser_process(s.proc)) {
    // The window's place is part of what tells its frame from its browser's other frames.
    std::optional<Rect> rect;
    if (desktop_ && !is_frame_id(s.window)) rect = desktop_->window_rect(s.window);
    auto address =
        url_cache_.address(address_client_.get(), *app_.clock, s.window, s.title, rect,
                           address_age_);
    seen.address_known = address.has_value();
    if (address) s.url = safe_text(std::move(*address), kAddressLimit);
  } else {
    url_cache_.forget_window();
  }
  return seen;
}

namespace {

// What ends the intervention under way before this tick matches: its page left the front
// (another window, or another page in the same one), the mode it was sent with was changed,
// the patrol was paused (a snooze, or switched off), or the overlay never struck (where the
// strike found the window could not be closed, nothing more is awaited).
void end_finished_intervention(Shared& s, const Sighting& seen) {
  if (!s.intervention) return;
  const Intervention& o = *s.intervention;
  const bool paused = !s.config.enabled || (s.snooze_until && s.now() < *s.snooze_until);
  // An address missing from either look is no change of page.
  const bool by_address = o.address_known && seen.address_known;
  if (!shows_same_page(o.target, seen.page, by_address) || o.mode != s.config.mode || paused) {
    s.intervention.reset();
    return;
  }
  const auto countdown = std::chrono::seconds(std::min<std::uint64_t>(o.countdown, 1u << 30));
  if (o.mode == "close" && o.closable && s.now() - o.sent > countdown + kStrikeGrace) {
    push_trail(s, "skipped", "the cat never struck");
    s.intervention.reset();
  }
}

}  // namespace

void Watcher::tick() {
  Clock& clock = *app_.clock;
  // A watched site left in front while the machine sleeps is not spent by the sleep.
  const AwakeInstant now = clock.awake_now();
  const auto elapsed = std::max<std::chrono::nanoseconds>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - previous_tick_),
      std::chrono::nanoseconds(0));
  previous_tick_ = now;

  nudge_steps(app_, *state_);

  {
    auto s = state_->lock();
    // A change kept after a failed write reaches the file as soon as the file takes it.
    retry_unsaved_config(*s);
    poll_ = poll_period(s->config);
    address_age_ = address_age_limit(s->config);
  }

  const WindowId window = desktop_ ? desktop_->foreground_window() : 0;
  Sighting seen;
  if (window != 0) {
    seen = sample(window);
  } else {
    // A display server that names no window in front may not see the window that is: a
    // Wayland compositor's own clients are known only to accessibility. (With one of our
    // windows named, a browser behind it may still read as active there: ours stays in front.)
    std::optional<ActiveFrame> frame;
    if (address_client_) {
      frame = frame_in_front(*address_client_, desktop_.get(), app_.machine.get());
    }
    if (!frame) return;
    seen = sample_frame(*frame);
  }

  // Our own windows (the note popup, the settings) are see-through for what follows: a page
  // that was in front before one of them is still the same page after it.
  if (is_own_process(seen.page.proc)) {
    meter_.last_key.reset();
    return;
  }

  std::optional<SiteMatch> match;
  std::string mode;
  std::uint64_t countdown = 0;
  {
    auto s = state_->lock();
    s->foreground = seen.page;
    s->foreground_address_known = seen.address_known;
    end_finished_intervention(*s, seen);
    match = match_and_meter(*s, meter_, seen.page, elapsed);
    if (match && match->remaining_seconds <= 0.0) {
      // One intervention per page while it stays in front: a page whose intervention is under
      // way is not sent for again.
      if (s->intervention && s->intervention->site == match->url) return;
      mode = s->config.mode;
      countdown = s->config.countdown_seconds;
      s->intervention =
          Intervention{seen.page, seen.address_known, match->url, mode, countdown, s->now()};
      push_trail(*s, "time up", seen.page.title);
    }
  }

  if (!match) {
    (void)emit_status(app_, WatchStatus{});
    return;
  }
  if (match->remaining_seconds > 0.0) {
    (void)emit_status(app_, WatchStatus{true, match->url, match->remaining_seconds});
    return;
  }
  send_bust(*match, seen.page, std::move(mode), countdown);
}

void Watcher::send_bust(const SiteMatch& match, const Snapshot& target, std::string mode,
                        std::uint64_t countdown) {
  const WorkArea area = work_area(desktop_.get());
  Bust bust;
  bust.label = match.url;
  bust.target = target;
  bust.mode = std::move(mode);
  bust.countdown = countdown;
  // An accessibility frame has no place on the screen that anyone tells: its extents are its
  // own window's, so the cat scolds where it stands and climbs nowhere.
  if (!is_frame_id(target.window)) {
    if (auto rect = desktop_->window_rect(target.window); rect && rect->right > rect->left) {
      bust.window_center_x =
          (static_cast<double>(rect->left) + rect->right) / 2.0 - static_cast<double>(area.left);
    }
    if (auto point = close_button_point(close_point_client_.get(), *app_.clock, target.window)) {
      bust.close_point = Point{point->x - area.left, point->y - area.top};
    }
  }
  (void)app_.host->emit_to("pet", "bust", bust_to_json(bust));
}

void Watcher::step() {
  try {
    tick();
  } catch (...) {
    // The tick is abandoned; the next one starts afresh after the usual sleep.
    diagnose_caught("the watcher's tick");
  }
  app_.clock->sleep_for(poll_);
}

void Watcher::run() {
  for (;;) step();
}

std::unique_ptr<Watcher> make_watcher(Services& app, SharedHandle state) {
  std::unique_ptr<Desktop> desktop = app.new_desktop ? app.new_desktop() : nullptr;
  std::unique_ptr<Accessibility> address =
      app.new_accessibility ? app.new_accessibility() : nullptr;
  std::unique_ptr<Accessibility> close_point =
      app.new_accessibility ? app.new_accessibility() : nullptr;
  return std::make_unique<Watcher>(app, std::move(state), std::move(desktop), std::move(address),
                                   std::move(close_point));
}

void watch_loop(Services& app, SharedHandle state) {
  std::unique_ptr<Watcher> watcher;
  while (!watcher) {
    try {
      watcher = make_watcher(app, state);
    } catch (...) {
      diagnose_caught("making the watcher");
      app.clock->sleep_for(Millis(1000));  // try again rather than end the thread
    }
  }
  watcher->run();
}

}  // namespace purrwick
