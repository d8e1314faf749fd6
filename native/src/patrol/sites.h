// Site matching and time budgets: which watched site the sampled window shows, and how much of
// its budget the run of consecutive matching ticks has used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/shared.h"
#include "config/config.h"
#include "core/snapshot.h"

namespace purrwick {

// A site's address or a sampled address in the form they are compared in: trimmed, fully
// lower-cased, without one leading "https://", then one "http://", one "www." and every
// trailing '/'. May be empty.
std::string normalize_site(std::string_view text);

// "{normalized url}|{minutes}": one site at one budget.
std::string usage_key(const Focus& site);

// Used time that saturates instead of wrapping.
struct UsedTime {
  std::uint64_t nanos = 0;
  void add(std::chrono::nanoseconds elapsed);
};

// The watcher's own running totals, kept on its thread.
struct MeterState {
  std::unordered_map<std::string, UsedTime> usage;  // by usage key
  std::optional<std::string> last_key;              // the key matched by the previous tick
  std::optional<std::array<int, 3>> day;            // the local date the totals are for
};

struct SiteMatch {
  std::string url;  // as written in the configuration
  std::uint64_t minutes = 0;
  double remaining_seconds = 0;  // 0 when the budget is spent
};

// A budget is a day's: the first tick of a new local day starts every site's used time afresh
// and ends the intervention under way.
// Then pruning, the gates (patrol on, no snooze, no cooldown), matching and accounting, all with
// the lock held; writes site_usage, matched, last_match_at and remaining. On no match the run ends
// and the match fields are cleared.
std::optional<SiteMatch> match_and_meter(Shared& shared, MeterState& meter, const Snapshot& sample,
                                         std::chrono::nanoseconds elapsed);

}  // namespace purrwick
