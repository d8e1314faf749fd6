/*
 * Finds the configured site that the sampled page belongs to and charges the time since the last
 * tick to its daily budget. MeterState keeps the exact nanoseconds per usage key between ticks,
 * and Shared receives the results for the rest of the program: whole seconds used, the matched
 * site and the time left. The day change and the pruning come before the checks that can end the
 * tick early, so they also happen while matching is paused.
 */
#include "patrol/sites.h"

#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "text/unicode.h"

namespace purrwick {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

void drop_prefix(std::string& text, std::string_view prefix) {
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
}

// A known address decides alone, by substring. Without one, the part of the site before the first
// '/' or '.' is looked for in the title: "news.example.com/world" gives "news". Labels under three
// characters would turn up in too many titles.
bool matches(const std::string& site, const std::string& address, const std::string& title_lower) {
  if (!address.empty()) return address.find(site) != std::string::npos;
  std::string_view label = site;
  label = label.substr(0, label.find('/'));
  label = label.substr(0, label.find('.'));
  return char_count(label) >= 3 && title_lower.find(label) != std::string::npos;
}

}  // namespace

std::string normalize_site(std::string_view text) {
  std::string out = to_lower_full(trim_white_space(text));
  drop_prefix(out, "https://");
  drop_prefix(out, "http://");
  if (out.size() >= 4) drop_prefix(out, "www.");
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

// The minutes are part of the key, so changing a site's budget from 30 to 45 starts its count at
// zero.
std::string usage_key(const Focus& site) {
  return fmt::format("{}|{}", normalize_site(site.url), site.minutes);
}

// Stops at the largest value instead of wrapping, which would hand the whole budget back.
void UsedTime::add(std::chrono::nanoseconds elapsed) {
  if (elapsed.count() <= 0) return;
  auto n = static_cast<std::uint64_t>(elapsed.count());
  nanos = n > std::numeric_limits<std::uint64_t>::max() - nanos
              ? std::numeric_limits<std::uint64_t>::max()
              : nanos + n;
}

std::optional<SiteMatch> match_and_meter(Shared& shared, MeterState& meter, const Snapshot& sample,
                                         std::chrono::nanoseconds elapsed) {
  // A copy of the list; hit below points into it and stays valid until the function returns.
  const std::vector<Focus> sites = shared.config.sites;

  const LocalTime local = shared.clock->local_now();
  const std::array<int, 3> today{local.year, local.month, local.day};
  if (meter.day && *meter.day != today) {
    meter.usage.clear();
    for (auto& entry : shared.site_usage) entry.second.used_seconds = 0;
    // The intervention for yesterday's budget is over with it: a page kept in front across
    // midnight is met again when the new day's budget runs out.
    shared.intervention.reset();
  }
  meter.day = today;

  // Pruning runs on every tick that gets here, whatever the gates say.
  std::unordered_set<std::string> live;
  for (const Focus& site : sites) {
    if (site.enabled) live.insert(usage_key(site));
  }
  std::erase_if(meter.usage, [&](const auto& entry) { return !live.count(entry.first); });

  // Forgetting last_key keeps the time spent away from being charged when the site comes back. A
  // remaining of 0 also stands for a used-up budget, so matched is what tells the two apart.
  auto no_match = [&]() -> std::optional<SiteMatch> {
    meter.last_key.reset();
    shared.matched.reset();
    shared.last_match_at.reset();
    shared.remaining = 0.0;
    return std::nullopt;
  };

  if (!shared.config.enabled) return no_match();
  if (shared.snooze_until && shared.now() < *shared.snooze_until) return no_match();
  if (shared.cooldown_until && shared.now() < *shared.cooldown_until) return no_match();

  const std::string address = normalize_site(sample.url);
  std::optional<std::string> title_lower;
  const Focus* hit = nullptr;
  for (const Focus& site : sites) {
    if (!site.enabled) continue;
    std::string n = normalize_site(site.url);
    if (n.empty()) continue;
    if (address.empty() && !title_lower) title_lower = to_lower_full(sample.title);
    if (matches(n, address, title_lower ? *title_lower : std::string())) {
      // The first enabled match in list order wins, so of two overlapping entries only the earlier
      // is charged.
      hit = &site;
      break;
    }
  }
  if (!hit) return no_match();

  std::string key = usage_key(*hit);
  UsedTime& used = meter.usage[key];
  // Time counts only when the previous tick matched the same key; the first tick on a site just
  // sets the key.
  if (meter.last_key == key) used.add(elapsed);
  meter.last_key = key;

  const std::uint64_t budget_seconds = hit->minutes > std::numeric_limits<std::uint64_t>::max() / 60
                                           ? std::numeric_limits<std::uint64_t>::max()
                                           : hit->minutes * 60;
  const std::uint64_t used_seconds = used.nanos / kNanosPerSecond;
  const std::uint64_t used_fraction = used.nanos % kNanosPerSecond;
  double remaining = 0.0;
  if (used_seconds < budget_seconds) {
    std::uint64_t whole = budget_seconds - used_seconds;
    std::uint64_t nanos = 0;
    // A started second is borrowed from the whole ones: with a budget of 60 s and 12.25 s used,
    // whole goes from 48 to 47 and nanos is 0.75 s, leaving 47.75.
    if (used_fraction > 0) {
      whole -= 1;
      nanos = kNanosPerSecond - used_fraction;
    }
    remaining = static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
  }

  // Keyed by the address as configured, unlike meter.usage with its normalised key.
  shared.site_usage[hit->url] = SiteUsage{used_seconds, budget_seconds};
  shared.matched = hit->url;
  shared.last_match_at = shared.now();
  shared.remaining = remaining;
  return SiteMatch{hit->url, hit->minutes, remaining};
}

}  // namespace purrwick
