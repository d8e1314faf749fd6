// The runtime state that more than one thread uses, behind one mutex.
//
// Rules every user keeps: take the lock briefly (copy, change, release); release it before any
// window, process, desktop, accessibility, network, sound or event call; config.json is written
// while it is held, so writers never overlap. Helpers that work inside a locked section take the
// locked record (`Shared&`), never the holder, so no path locks twice. Instants are readings of
// the Services's monotonic clock; local times come from its local_now().
//
//   SharedHandle state = SharedState::create(*app.clock, std::move(loaded.config), dir,
//                                            std::move(loaded.notices));   // setup
//   app.state = state;                                  // commands find it: shared_state(app)
//   { auto s = state->lock(); s->remaining = 0; push_trail(*s, "water", "glass of water"); }
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/services.h"
#include "config/config.h"
#include "config/config_merge.h"
#include "host/host.h"
#include "core/latest_version.h"
#include "core/snapshot.h"
#include "platform/clock.h"
#include "util/result.h"

namespace purrwick {

inline constexpr std::size_t kTrailLimit = 40;

// One line of the activity trail. `at` is "+M:SS" since start-up.
struct TrailEntry {
  std::string event;
  std::string rule;  // always empty
  std::string detail;
  std::string at;
  bool operator==(const TrailEntry&) const = default;
};

struct FocusSession {
  Instant ends;
  std::chrono::steady_clock::duration length{};
};

// The watcher's per-site totals as last copied.
struct SiteUsage {
  std::uint64_t used_seconds = 0;
  std::uint64_t budget_seconds = 0;
  bool operator==(const SiteUsage&) const = default;
};

// One intervention: the page the cat was sent to (as the watcher read it when its budget ran
// out), the site it was spent on, the mode and countdown it was sent with, and when.
struct Intervention {
  Snapshot target;
  bool address_known = true;  // false: the target's url is empty for want of a read
  std::string site;           // the matched site's url as written
  std::string mode;
  std::uint64_t countdown = 0;
  Instant sent;
  // False once act found that the target cannot be asked to close: scolded once, the page is
  // then left to the nag it had until it leaves the front.
  bool closable = true;
};

struct Shared {
  // The clock every instant below is read from (the Services's; lives for the process).
  const Clock* clock = nullptr;

  Config config;                          // the live configuration
  std::string config_dir;                 // folder of config.json, for every write_config_file
  std::vector<std::string> repair_notes;  // load and save notices, oldest first
  // By window label: what that page last held of the fields it shares with other writers
  // (config/config_merge.h); get_config and save_config keep it.
  std::map<std::string, PageView, std::less<>> page_views;
  // Set when a write of config.json failed: the live record may differ from the file. It is
  // written again from the watcher's tick once `unsaved_retry_at` has come, the wait growing
  // with each failure up to a few seconds, and once more at quit; cleared by any write that
  // succeeds.
  bool unsaved = false;
  Instant unsaved_retry_at;
  std::chrono::milliseconds unsaved_backoff{0};
  // How far a quit has gone: the settings page told to send the save it holds back, then
  // what is kept written and the loop told to end (exit_app).
  enum class Quit { kNone, kAwaitingPage, kEnding };
  Quit quit = Quit::kNone;

  std::shared_ptr<TrayMenuItem> snooze_item;  // the tray's snooze item, once the tray exists
  std::string snooze_label;                   // the text last given to it
  std::shared_ptr<TrayMenuItem> patrol_item;  // the tray's "On patrol" check item

  std::vector<TrailEntry> trail;  // oldest first, at most kTrailLimit
  bool trail_cut = false;         // older entries were dropped to keep the limit
  Instant started;                // trail stamps count from here
  Instant last_mouse_move;        // stamped by the mouse-activity thread

  std::optional<Snapshot> foreground;  // the window the watcher sampled last
  // Whether its address was read: a browser whose address field did not answer has an empty
  // url that says nothing about the page.
  bool foreground_address_known = true;
  std::optional<std::string> matched;  // the url (as written) matched on the last tick
  std::optional<Instant> last_match_at;
  double remaining = 0.0;                       // budget seconds left on the matched site
  std::map<std::string, SiteUsage> site_usage;  // by url as written; never shrinks

  bool bedtime_active = false;
  std::optional<Instant> water_due;
  std::optional<Instant> snooze_until;  // a snooze runs while set and later than now
  bool was_snoozing = false;
  std::optional<Instant> cooldown_until;
  // The intervention under way, from the bust until act answers, a snooze or a change of mode
  // ends it, or its page leaves the front: while it lasts its page is not met again.
  std::optional<Intervention> intervention;
  // A close act is carrying out off the main thread; a second call meanwhile is refused.
  bool closing = false;
  std::optional<FocusSession> session;
  std::optional<LatestVersion> latest;

  Instant now() const { return clock->now(); }
};

// The holder: the one mutex and the record, shared by reference counting.
class SharedState {
 public:
  // The exclusive hold of the record; released when it goes out of scope (also when an
  // exception unwinds through it).
  class Locked {
   public:
    Shared* operator->() { return shared_; }
    Shared& operator*() { return *shared_; }

   private:
    friend class SharedState;
    Locked(std::mutex& m, Shared& s) : lock_(m), shared_(&s) {}
    std::unique_lock<std::mutex> lock_;
    Shared* shared_;
  };

  // Builds the record from the loaded configuration, its folder and its notices; `started`
  // and `last_mouse_move` are taken now.
  static std::shared_ptr<SharedState> create(const Clock& clock, Config config,
                                             std::string config_dir,
                                             std::vector<std::string> notices);

  explicit SharedState(Shared initial) : shared_(std::move(initial)) {}

  Locked lock() { return Locked(mutex_, shared_); }

 private:
  std::mutex mutex_;
  Shared shared_;
};

using SharedHandle = std::shared_ptr<SharedState>;

// The holder setup made (commands and tray handlers); null before setup.
SharedHandle shared_state(Services& app);

// Appends a trail entry stamped now; keeps the newest kTrailLimit. Caller holds the lock.
void push_trail(Shared& shared, std::string event, std::string detail);
// Writes config.json from `record` (the live record unless given; save_config's new record,
// which becomes the live one when written); caller holds the lock. A failure is the system's
// error text and marks the live record unsaved: it is written again later (retry_unsaved_config)
// and at quit. A write that succeeds takes the notices of earlier failed writes away.
Status store_config(Shared& shared);
Status store_config(Shared& shared, const Config& record);
// The same for a writer nobody waits on (the tray, the reminder nudge, the update check, the
// remembered weather place, a retry): a failure becomes a notice the settings page shows, the
// newest such notice replacing an older one.
void store_config_or_notice(Shared& shared);
// Writes the live record again when a write failed and its wait is over (the watcher's tick).
void retry_unsaved_config(Shared& shared);
// Writes the live record once more if it may differ from the file (at quit); the write's
// failure, or success when there was nothing to write.
Status flush_unsaved_config(Shared& shared);
// The first and the longest wait before a failed write is tried again. The longest is short:
// once the fault lifts (space freed, the folder writable again) what was kept must reach the
// disk within seconds, before a logout or a power cut finds it still in memory; a try costs
// one failed file creation.
inline constexpr std::chrono::milliseconds kFirstRetry{1000};
inline constexpr std::chrono::milliseconds kLongestRetry{3000};
// The notice of a failed write, for `error`.
std::string write_failed_notice(std::string_view error);

// "+M:SS" for a number of whole seconds since start-up.
std::string trail_stamp(std::int64_t seconds);

}  // namespace purrwick
