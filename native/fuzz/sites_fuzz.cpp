// libFuzzer target for the site matching: watched sites as the user wrote them against any
// window title and address another program shows. Matching and metering never crash, a match
// is one of the watched sites, and the budget left stays within the site's minutes.
#include <chrono>
#include <string>
#include <vector>

#include "fakes/fake_clock.h"
#include "fuzz_check.h"
#include "patrol/sites.h"

using purrwick::fuzz::require;

namespace {

// The input's lines: site, site, ..., then the address and the title of the window.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte: the minutes of every site (0 to 255, with the largest value at 255).
  const std::uint64_t minutes = data[0] == 255 ? UINT64_MAX : data[0];
  std::vector<std::string_view> lines = lines_of(purrwick::fuzz::as_text(data + 1, size - 1));
  while (lines.size() < 3) lines.emplace_back();

  purrwick::testing::FakeClock clock;
  purrwick::Shared shared;
  shared.clock = &clock;
  shared.config.sites.clear();  // only the input's
  for (std::size_t i = 0; i + 2 < lines.size() && i < 8; ++i) {
    shared.config.sites.push_back(purrwick::Focus{std::string(lines[i]), minutes, i % 3 != 2});
    // The form sites are compared in has no "/" left at its end.
    const std::string n = purrwick::normalize_site(lines[i]);
    require(n.empty() || n.back() != '/', "a normalized site's end");
  }
  purrwick::Snapshot page;
  page.url = std::string(lines[lines.size() - 2]);
  page.title = std::string(lines.back());

  purrwick::MeterState meter;
  for (auto elapsed : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(1'500'000'000),
                       std::chrono::nanoseconds(INT64_MAX)}) {
    auto match = purrwick::match_and_meter(shared, meter, page, elapsed);
    require(match.has_value() == shared.matched.has_value(), "a match not stored");
    if (!match) continue;
    bool watched = false;
    for (const purrwick::Focus& f : shared.config.sites)
      watched |= f.enabled && f.url == match->url;
    require(watched, "a match that is no enabled watched site");
    require(match->remaining_seconds >= 0, "a negative budget left");
    require(match->remaining_seconds <= static_cast<double>(minutes) * 60.0,
            "more left than given");
    require(shared.remaining == match->remaining_seconds, "the budget left not stored");
  }
  return 0;
}
