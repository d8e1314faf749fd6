/*
 * Builds the state record that threads share, saves its configuration and keeps its activity
 * trail. The saves here end in the two-argument store_config, which sets or clears the unsaved
 * mark and the retry wait. retry_unsaved_config and flush_unsaved_config act only while that mark
 * is set, the first once the wait is over, the second at once. Functions that take a Shared&
 * neither lock nor unlock, so the caller must hold the lock throughout.
 */
#include "core/shared.h"

#include <algorithm>
#include <string_view>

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

namespace {

constexpr std::string_view kWriteFailedStart = "config.json could not be written (";
constexpr std::string_view kWriteFailedEnd =
    "); the change is kept and written as soon as the file can be";

// Compares both ends because the error text between them varies; other notices stay in the list.
bool is_write_failed_notice(const std::string& notice) {
  return notice.starts_with(kWriteFailedStart) && notice.ends_with(kWriteFailedEnd);
}

}  // namespace

std::string write_failed_notice(std::string_view error) {
  return fmt::format("{}{}{}", kWriteFailedStart, error, kWriteFailedEnd);
}

Status store_config(Shared& shared, const Config& record) {
  // If this write fails and record is not the live one, later tries write shared.config, not
  // record.
  Status written = write_config_file(shared.config_dir, record);
  if (written) {
    shared.unsaved = false;
    shared.unsaved_backoff = std::chrono::milliseconds(0);
    // What they said is no longer so: the file holds every kept change.
    std::erase_if(shared.repair_notes, is_write_failed_notice);
  } else {
    // A failed write may have cut the file short as well: from now on the live record is
    // written again until a write goes through.
    shared.unsaved_backoff =
        shared.unsaved ? std::min(shared.unsaved_backoff * 2, kLongestRetry) : kFirstRetry;
    // Set after the wait is chosen, because the old value tells a first failure from a repeat.
    // Failures in a row wait 1000, 2000, then 3000 ms, the doubled 4000 being capped.
    shared.unsaved = true;
    shared.unsaved_retry_at = shared.now() + shared.unsaved_backoff;
  }
  return written;
}

void store_config_or_notice(Shared& shared) {
  Status written = store_config(shared);
  if (written) return;
  std::string notice = write_failed_notice(written.error());
  // One notice for the failure, the newest, not one per attempt or per cause.
  std::erase_if(shared.repair_notes, is_write_failed_notice);
  shared.repair_notes.push_back(std::move(notice));
}

void retry_unsaved_config(Shared& shared) {
  if (!shared.unsaved || shared.now() < shared.unsaved_retry_at) return;
  store_config_or_notice(shared);
}

Status flush_unsaved_config(Shared& shared) {
  if (!shared.unsaved) return {};
  return store_config(shared);
}

std::string trail_stamp(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // 125 seconds gives "+2:05"; minutes never roll into hours, so 3600 gives "+60:00".
  return fmt::format("+{}:{:02}", seconds / 60, seconds % 60);
}

void push_trail(Shared& shared, std::string event, std::string detail) {
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(shared.now() - shared.started);
  shared.trail.push_back(
      TrailEntry{std::move(event), std::string(), std::move(detail), trail_stamp(elapsed.count())});
  // The 41st entry makes the excess 1, so the oldest one is erased from the front.
  if (shared.trail.size() > kTrailLimit) {
    shared.trail_cut = true;
    shared.trail.erase(
        shared.trail.begin(),
        shared.trail.begin() + static_cast<std::ptrdiff_t>(shared.trail.size() - kTrailLimit));
  }
}

}  // namespace purrwick
