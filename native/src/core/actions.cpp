#include "core/actions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "core/state_json.h"

namespace purrwick {

namespace {

constexpr std::string_view kPet = "pet";

std::uint64_t clamp_minutes(std::uint64_t minutes, std::uint64_t upper) {
  return std::clamp<std::uint64_t>(minutes, 1, upper);
}

double seconds_of(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

std::string session_state_json(const SessionState& state) { return json::to_json(state); }

std::optional<SessionState> session_progress(const Shared& shared) {
  if (!shared.session) return std::nullopt;
  auto left = shared.session->ends - shared.now();
  return SessionState{true, left > left.zero() ? seconds_of(left) : 0.0,
                      seconds_of(shared.session->length)};
}

Status emit_session_state(Services& app, const SessionState& state) {
  return app.host->emit_to(kPet, "session", session_state_json(state));
}

std::uint64_t start_focus_session(Services& app, SharedState& state,
                                  std::optional<std::uint64_t> minutes) {
  std::uint64_t used = 0;
  SessionState progress;
  {
    auto s = state.lock();
    used = clamp_minutes(minutes.value_or(s->config.session.minutes), kMaxSessionMinutes);
    auto length = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::minutes(used));
    s->session = FocusSession{s->now() + length, length};
    push_trail(*s, "session", fmt::format("started, {} min", used));
    progress = *session_progress(*s);
  }
  (void)emit_session_state(app, progress);
  return used;
}

bool stop_focus_session(Services& app, SharedState& state) {
  {
    auto s = state.lock();
    if (!s->session) return false;
    s->session.reset();
    push_trail(*s, "session", "stopped");
  }
  (void)emit_session_state(app, SessionState{false, 0.0, 0.0});
  return true;
}

std::uint64_t start_snooze(Services& app, SharedState& state, std::optional<std::uint64_t> minutes) {
  std::uint64_t used = 0;
  {
    auto s = state.lock();
    used = clamp_minutes(minutes.value_or(s->config.snooze_minutes), kMaxSnoozeMinutes);
    s->snooze_until = s->now() + std::chrono::minutes(used);
    s->was_snoozing = true;
    push_trail(*s, "snooze", fmt::format("{} min", used));
  }
  (void)app.host->emit_to(kPet, "snoozed", fmt::format("{{\"minutes\":{}}}", used));
  refresh_snooze_item(state);
  return used;
}

bool end_snooze(Services& app, SharedState& state, SnoozeEnd how) {
  {
    auto s = state.lock();
    if (how == SnoozeEnd::kOver) {
      // The watcher decided this from an earlier look at the state; a snooze started since
      // then (or one already ended by someone else) is not the one that ran out.
      if (!s->snooze_until || s->now() < *s->snooze_until) return false;
    }
    s->snooze_until.reset();
    s->was_snoozing = false;
    push_trail(*s, "snooze", how == SnoozeEnd::kOver ? "over" : "ended early");
  }
  (void)emit_to_pet(app, "snooze-over");
  refresh_snooze_item(state);
  return true;
}

std::string snooze_item_text(const Shared& shared) {
  if (shared.snooze_until) {
    auto left = *shared.snooze_until - shared.now();
    if (left > left.zero()) {
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left).count();
      return fmt::format("Snoozed, {} min left \u2014 wake up", (seconds + 59) / 60);
    }
  }
  return fmt::format("Snooze for {} min", shared.config.snooze_minutes);
}

void refresh_snooze_item(SharedState& state) {
  std::shared_ptr<TrayMenuItem> item;
  std::string text;
  {
    auto s = state.lock();
    text = snooze_item_text(*s);
    if (text == s->snooze_label) return;
    s->snooze_label = text;
    item = s->snooze_item;
  }
  if (item) item->set_text(std::move(text));
}

Status emit_event(Services& app, std::string_view name) { return app.host->emit(name, "null"); }

Status emit_to_pet(Services& app, std::string_view name) {
  return app.host->emit_to(kPet, name, "null");
}

Status emit_config_changed(Services& app, const Config& config) {
  return app.host->emit("config-changed", config_to_json(config));
}

void set_cat_visible(Services& app, bool visible) {
  Window* pet = app.host->window(kPet);
  if (!pet) return;
  (void)(visible ? pet->show() : pet->hide());
  (void)app.host->emit("pet-visible", visible ? "true" : "false");
}

namespace {

constexpr std::string_view kSettings = "settings";

void end_loop(Services& app) {
  if (!app.host->request_exit(0)) std::exit(0);
}

// The state to write at the end, once: false when another caller got there first.
Status end_writing(SharedState& state, bool& first) {
  auto s = state.lock();
  first = s->quit != Shared::Quit::kEnding;
  if (!first) return {};
  s->quit = Shared::Quit::kEnding;
  return flush_unsaved_config(*s);
}

void tell_unwritten(const Status& kept) {
  std::fprintf(stderr,
               "purrwick: quitting without saving: config.json could not be written (%s); the "
               "changes kept since are lost\n",
               kept.error().c_str());
  std::fflush(stderr);
}

// The second half of a quit: what is kept is written, then the loop ends.
void end_quit(Services& app, const SharedHandle& state) {
  bool first = false;
  Status kept = end_writing(*state, first);
  if (!first) return;
  if (kept) return end_loop(app);
  tell_unwritten(kept);
  // While the windows are still there the cat says it too.
  (void)app.host->emit_to(kPet, "asked", "\"couldn't save, sorry!\"");
  auto later = [handle = worker_view(app)]() mutable {
    handle.clock->sleep_for(kFailureShown);
    end_loop(handle);
  };
  if (!app.threads->start_short_lived(later)) end_loop(app);
}

}  // namespace

Status write_kept_changes(Services& app) {
  if (!app.state) return {};
  Status kept = flush_unsaved_config(*app.state->lock());
  if (!kept) tell_unwritten(kept);
  return kept;
}

void exit_app(Services& app) {
  if (app.exit_decided) app.exit_decided();
  SharedHandle state = app.state;
  if (!state) return end_loop(app);
  Shared::Quit was = Shared::Quit::kNone;
  {
    auto s = state->lock();
    was = s->quit;
    if (was == Shared::Quit::kNone) s->quit = Shared::Quit::kAwaitingPage;
  }
  // Asked again once all is written (while the cat tells of a loss, say): no more waiting.
  if (was == Shared::Quit::kEnding) return end_loop(app);
  // Asked again while the page is awaited: its answer (or a second quit), so no more waiting.
  if (was == Shared::Quit::kNone && app.host->window(kSettings) &&
      app.host->emit_to(kSettings, "quitting", "null")) {
    auto later = [handle = worker_view(app), state]() mutable {
      handle.clock->sleep_for(kPageSaveWait);
      end_quit(handle, state);
    };
    if (app.threads->start_short_lived(later)) return;
  }
  end_quit(app, state);
}

void quit_later(Services& app) {
  // Decided now: the pause is for the reply only.
  if (app.exit_decided) app.exit_decided();
  // The thread keeps a copy of the handle: the caller's may be a chat worker's, which is gone
  // as soon as the reply has been sent, long before the 800 ms are up. The copy is a worker's
  // too, as the thread is not the main one.
  auto later = [handle = worker_view(app)]() mutable {
    handle.clock->sleep_for(Millis(800));
    exit_app(handle);
  };
  // Without a thread to wait on, the quit goes through now rather than never.
  if (!app.threads->start_short_lived(later)) exit_app(app);
}

void run_detached(Services& app, std::function<void()> work) {
  (void)app.threads->start_short_lived(std::move(work));
}

}  // namespace purrwick
