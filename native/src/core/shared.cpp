#include "core/shared.h"

#include <fmt/format.h>

#include "config/config_file.h"

namespace purrwick {

std::shared_ptr<SharedState> SharedState::create(const Clock& clock, Config config,
                                                 std::string config_dir,
                                                 std::vector<std::string> notices) {
  Shared s;
  s.clock = &clock;
  s.config = std::move(config);
  s.config_dir = std::move(config_dir);
  s.repair_notes = std::move(notices);
  s.started = clock.now();
  s.last_mouse_move = s.started;
  return std::make_shared<SharedState>(std::move(s));
}

SharedHandle shared_state(Services& app) { return app.state; }

Status store_config(Shared& shared) { return store_config(shared, shared.config); }

Status store_config(Shared& shared, const Config& record) {
  return write_config_file(shared.config_dir, record);
}

void store_config_or_notice(Shared& shared) {
  Status written = store_config(shared);
  if (written) return;
  std::string notice = fmt::format(
      "config.json could not be written ({}); the change is kept until a later save succeeds",
      written.error());
  // One notice for a run of the same failure, not one per attempt.
  if (shared.repair_notes.empty() || shared.repair_notes.back() != notice) {
    shared.repair_notes.push_back(std::move(notice));
  }
}

std::string trail_stamp(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return fmt::format("+{}:{:02}", seconds / 60, seconds % 60);
}

void push_trail(Shared& shared, std::string event, std::string detail) {
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(shared.now() - shared.started);
  shared.trail.push_back(
      TrailEntry{std::move(event), std::string(), std::move(detail), trail_stamp(elapsed.count())});
  if (shared.trail.size() > kTrailLimit) {
    shared.trail.erase(shared.trail.begin(),
                       shared.trail.begin() + static_cast<std::ptrdiff_t>(shared.trail.size() - kTrailLimit));
  }
}

}  // namespace purrwick
