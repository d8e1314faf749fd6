// The watcher: one background thread that, every poll interval, advances the timed nudges,
// samples the foreground window (title, process, a known browser's address), stores it as the
// foreground snapshot, matches and meters the watched sites, and tells the overlay how much
// budget is left, or sends the cat when none is.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/services.h"
#include "core/shared.h"
#include "patrol/front.h"
#include "patrol/sites.h"
#include "patrol/url_cache.h"
#include "platform/accessibility.h"
#include "platform/desktop.h"
#include "text/process_name.h"

namespace purrwick {

// How long after its countdown an intervention in close mode may go without act before it is
// taken as lost (the overlay dropped it) and its page is met again.
inline constexpr std::chrono::seconds kStrikeGrace{60};

// One look at the window in front: what it shows, and whether its address could be read (a
// window that is no browser has no address to read, and counts as read).
struct Sighting {
  Snapshot page;
  bool address_known = true;
};

// The watcher thread's own state and one tick of its loop.
class Watcher {
 public:
  // The desktop and the two accessibility clients belong to the calling thread; either client
  // may be missing (then no address is read, or no close point found).
  Watcher(Services& app, SharedHandle state, std::unique_ptr<Desktop> desktop,
          std::unique_ptr<Accessibility> address_client,
          std::unique_ptr<Accessibility> close_point_client);

  // One tick, without its sleep.
  void tick();
  // The sleep after the tick: max(pollMs, 250) as last read.
  Millis poll() const { return poll_; }
  // One tick and its sleep; a tick that fails is abandoned, and the sleep still follows.
  void step();
  // Steps for ever.
  [[noreturn]] void run();

  // For tests and the benchmark.
  const MeterState& meter() const { return meter_; }
  const UrlCache& url_cache() const { return url_cache_; }

 private:
  Sighting sample(WindowId window);
  Sighting sample_frame(const ActiveFrame& frame);
  Sighting sample_page(Snapshot page);
  void send_bust(const SiteMatch& match, const Snapshot& target, std::string mode,
                 std::uint64_t countdown);

  Services& app_;
  SharedHandle state_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<Accessibility> address_client_;
  std::unique_ptr<Accessibility> close_point_client_;

  MeterState meter_;
  UrlCache url_cache_;
  AwakeInstant previous_tick_;  // metering counts only awake time
  Millis poll_{1000};
  Millis address_age_{1500};
};

// A watcher with the calling thread's own desktop and two accessibility clients.
std::unique_ptr<Watcher> make_watcher(Services& app, SharedHandle state);

// The thread body setup starts first: makes the watcher on this thread and runs it for the
// life of the process.
[[noreturn]] void watch_loop(Services& app, SharedHandle state);

}  // namespace purrwick
