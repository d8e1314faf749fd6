#include "patrol/watcher.h"

#include <algorithm>
#include <exception>
#include <limits>

#include <fmt/format.h>

#include "patrol/browser.h"
#include "patrol/nudges.h"
#include "patrol/status.h"
#include "text/unicode.h"

namespace purrwick {

namespace {

Millis at_least(std::uint64_t ms, std::int64_t floor) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return Millis(std::max<std::int64_t>(static_cast<std::int64_t>(std::min(ms, kMax)), floor));
}

// Outside text made safe to carry: valid UTF-8, and no longer than the limit.
std::string safe_text(std::string raw, std::size_t limit) {
  std::string text = is_valid_utf8(raw) ? std::move(raw) : repair_utf8(raw);
  truncate_chars(text, limit);
  return text;
}

bool is_own_process(std::string_view name) {
  return name.size() == 8 && ascii_lower(name) == "purrwick";
}

void strip_all(std::string& name, std::string_view suffix) {
  while (name.size() >= suffix.size() && name.ends_with(suffix)) {
    name.resize(name.size() - suffix.size());
  }
}

}  // namespace

std::string process_name_from_path(std::string_view path) {
  auto slash = path.find_last_of("\\/");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  strip_all(name, ".exe");
  strip_all(name, ".EXE");
  return name;
}

std::string bust_key(const Snapshot& snapshot) {
  return fmt::format("{}|{}|{}", snapshot.window, snapshot.title, snapshot.url);
}

Watcher::Watcher(Services& app, SharedHandle state, std::unique_ptr<Desktop> desktop,
                 std::unique_ptr<Accessibility> address_client,
                 std::unique_ptr<Accessibility> close_point_client)
    : app_(app),
      state_(std::move(state)),
      desktop_(std::move(desktop)),
      address_client_(std::move(address_client)),
      close_point_client_(std::move(close_point_client)),
      previous_tick_(app.clock->awake_now()) {}

Snapshot Watcher::sample(WindowId window) {
  Snapshot s;
  s.window = window;
  s.title = safe_text(desktop_->window_title(window), kTitleLimit);
  s.pid = desktop_->window_pid(window);
  std::string path = s.pid ? desktop_->process_image_path(s.pid) : std::string();
  s.proc = safe_text(desktop_->canonical_process_name(process_name_from_path(path)), kTitleLimit);
  // Our own windows leave the browser's cached address alone: back from the note popup, the
  // browser's page reads as it did, not as a fresh search that may come back empty.
  if (is_own_process(s.proc)) return s;
  if (is_browser_process(s.proc)) {
    s.url = safe_text(
        url_cache_.address(address_client_.get(), *app_.clock, window, address_age_),
        kAddressLimit);
  } else {
    url_cache_.forget_window();
  }
  return s;
}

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
    poll_ = at_least(s->config.poll_ms, 250);
    address_age_ = at_least(s->config.url_poll_ms, 500);
  }

  const WindowId window = desktop_ ? desktop_->foreground_window() : 0;
  if (window == 0) return;
  Snapshot snapshot = sample(window);

  // Our own windows (the note popup, the settings) are see-through for what follows: a page
  // that was in front before one of them is still the same page after it.
  if (is_own_process(snapshot.proc)) {
    meter_.last_key.reset();
    return;
  }
  // An intervention is for one page in one window while it stays in front. Once anything
  // else has been in front for a tick (another window, another tab, another page of the
  // site), the page that comes back is a new occasion; otherwise a tab closed by the cat and
  // reopened at once would stay open for good.
  if (!last_bust_key_.empty() && bust_key(snapshot) != last_bust_key_) last_bust_key_.clear();

  std::optional<SiteMatch> match;
  std::string mode;
  std::uint64_t countdown = 0;
  {
    auto s = state_->lock();
    s->foreground = snapshot;
    // A page the cat closed has gone, even when it was back before a tick could see it go.
    if (s->closes != closes_seen_) {
      closes_seen_ = s->closes;
      last_bust_key_.clear();
    }
    match = match_and_meter(*s, meter_, snapshot, elapsed);
    if (match && match->remaining_seconds <= 0.0) {
      mode = s->config.mode;
      countdown = s->config.countdown_seconds;
      std::string key = bust_key(snapshot);
      if (key == last_bust_key_) return;  // this occasion was already sent
      last_bust_key_ = std::move(key);
      push_trail(*s, "time up", snapshot.title);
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

  const WorkArea area = work_area(desktop_.get());
  Bust bust;
  bust.label = match->url;
  bust.target = snapshot;
  bust.mode = std::move(mode);
  bust.countdown = countdown;
  if (auto rect = desktop_->window_rect(window); rect && rect->right > rect->left) {
    bust.window_center_x =
        (static_cast<double>(rect->left) + rect->right) / 2.0 - static_cast<double>(area.left);
  }
  if (auto point = close_button_point(close_point_client_.get(), clock, window)) {
    bust.close_point = Point{point->x - area.left, point->y - area.top};
  }
  (void)app_.host->emit_to("pet", "bust", bust_to_json(bust));
}

void Watcher::step() {
  try {
    tick();
  } catch (...) {
    // The tick is abandoned; the next one starts afresh after the usual sleep.
  }
  app_.clock->sleep_for(poll_);
}

void Watcher::run() {
  for (;;) step();
}

std::unique_ptr<Watcher> make_watcher(Services& app, SharedHandle state) {
  std::unique_ptr<Desktop> desktop = app.new_desktop ? app.new_desktop() : nullptr;
  std::unique_ptr<Accessibility> address = app.new_accessibility ? app.new_accessibility() : nullptr;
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
      app.clock->sleep_for(Millis(1000));  // try again rather than end the thread
    }
  }
  watcher->run();
}

}  // namespace purrwick
