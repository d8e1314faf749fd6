// The update check: once per start, count the day of use (while usage counting is on), ask the
// update host for its version file, retry on the schedule only while no answer at all comes
// back, and announce the published version once.
//
//   UpdateCheck check{clock, https, settings, running_version};
//   check.count_day = [&] { ...lock, count_day_of_use(usage, today, version), write... };
//   check.store = [&](const LatestVersion& l) { ...lock, latest = l... };
//   check.announce = [&](const std::string& json) { host.emit_to("pet", "latest-version", json); };
//   check.run();   // the thread body; returns when the check is over
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "online/latest_version.h"
#include "platform/clock.h"
#include "platform/https.h"
#include "util/result.h"

namespace purrwick {

inline constexpr std::string_view kVersionFilePath = "/purrwick/version.json";
inline constexpr std::size_t kVersionQueryLimit = 32;

// The wait before attempt n+1 after attempt n (0-based) got no answer: 30 s, 120 s, 600 s,
// then hourly.
Millis update_retry_wait(std::size_t attempt);
inline constexpr Millis kUpdateFirstWait{6000};

// The numbers of a version text ("v3.1.0-rc1" -> 3, 1, 0, 0): trimmed, leading lowercase
// "v"s dropped, split at ".", "-" and "+"; a piece that is not a plain decimal number counts 0.
// None when no piece is a number.
std::optional<std::vector<std::uint64_t>> version_parts(std::string_view text);
// Whether `published` is a higher version than `running`, missing parts counting 0.
bool version_is_newer(std::string_view published, std::string_view running);

// The running version as the query carries it: only ASCII letters, digits, ".", "+" and "-",
// at most the first 32 of them.
std::string version_for_query(std::string_view version);
// The band of a day count the query carries: "1", "2-7", "8-30" or "31+".
std::string_view days_band(std::uint32_t days);
// "YYYY-MM-DD" of a local time.
std::string local_date_text(const LocalTime& t);

struct DayCount {
  std::string query;   // "?v=..&first=..&days=.."
  bool first = false;  // a new day was counted: config.json is to be written now
};
// Counts today in `usage` (a date other than the last counted one is a new day; the count stops
// at its largest value) and builds the query. The caller holds the lock over `usage`.
DayCount count_day_of_use(Usage& usage, std::string_view today, std::string_view version);

// The version file's answer as stored and announced: version and url trimmed, the url
// defaulting to the product page, newer against the running version. An error when the body
// is not a version file or its version is empty.
Result<LatestVersion> read_published(std::string_view body, std::string_view running,
                                     std::string_view product_page);

struct UpdateSettings {
  std::string host;          // the update host
  std::string product_page;  // where a version file without url points
};
// The build's update host and product page.
UpdateSettings default_update_settings();

struct UpdateCheck {
  Clock& clock;
  Https& https;
  UpdateSettings settings;
  std::string running_version;

  // Counts the day under the state's lock and gives the query; none (or unset) sends the
  // request without one: counting is off, or the state could not be read.
  std::function<std::optional<std::string>()> count_day;
  // Stores the answer (under the lock) and sends it to the pet window.
  std::function<void(const LatestVersion&)> store;
  std::function<void(const std::string& json)> announce;

  // The thread body: returns after an answer was stored and announced, or after the first
  // answer that cannot be used; while no answer comes, it keeps trying.
  void run();
};

}  // namespace purrwick
