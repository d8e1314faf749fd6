/*
 * Waits, builds an optional usage query, then asks the host for its version file until some answer
 * arrives, and hands the parsed result to the store and announce callbacks. The helpers work on
 * their arguments alone; the day count also changes the caller's usage record. The query carries a
 * cleaned version and a coarse day band, and the reply goes through the record reader, trimming
 * and a numeric version comparison. A reply that cannot be used ends the run without calling
 * either callback.
 */
#include "online/update_check.h"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "build_settings.h"
#include "json/record.h"
#include "text/unicode.h"

namespace purrwick {

// The version file as published: a version and an optional link, or the same as a list.
struct Published {
  std::string version;
  std::string url;
};

namespace json {
template <>
struct RecordTraits<Published> {
  static constexpr std::string_view name = "Published";
  static constexpr auto fields = std::to_array({
      field<&Published::version>("version", kRequired),
      field<&Published::url>("url", kDefaulted),
  });
};
}  // namespace json

// The product page (the answer's default link) is the settings' site link.
UpdateSettings default_update_settings() {
  return {std::string(build_settings::kUpdateHost), std::string(build_settings::kLinkSite)};
}

Millis update_retry_wait(std::size_t attempt) {
  static constexpr std::array<Millis, 3> kFirst{Millis(30'000), Millis(120'000), Millis(600'000)};
  return attempt < kFirst.size() ? kFirst[attempt] : Millis(3'600'000);
}

std::optional<std::vector<std::uint64_t>> version_parts(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::vector<std::uint64_t> parts;
  bool any_number = false;
  auto piece_value = [&](std::string_view piece) {
    std::uint64_t value = 0;
    bool number = !piece.empty();
    for (char c : piece) {
      if (c < '0' || c > '9') {
        number = false;
        break;
      }
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      // Tested before multiplying, because unsigned arithmetic would wrap silently. With
      // 1844674407370955161 read so far, a next digit 5 still fits the 64-bit maximum, while 6
      // makes the piece count as no number.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        number = false;
        break;
      }
      value = value * 10 + digit;
    }
    any_number = any_number || number;
    // A piece that is no number still takes its position, so later parts stay aligned: "1.x.3"
    // gives 1, 0, 3.
    parts.push_back(number ? value : 0);
  };
  std::size_t start = 0;
  // Runs one step past the last character so that the final piece is handled too. Empty text
  // yields one empty piece, hence no number and no result.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.' || text[i] == '-' || text[i] == '+') {
      piece_value(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (!any_number) return std::nullopt;
  return parts;
}

bool version_is_newer(std::string_view published, std::string_view running) {
  const auto x = version_parts(published);
  const auto y = version_parts(running);
  if (!x || !y) return false;
  const std::size_t n = std::max(x->size(), y->size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t a = i < x->size() ? (*x)[i] : 0;
    const std::uint64_t b = i < y->size() ? (*y)[i] : 0;
    // The first differing part decides, compared as numbers: 3.10.0 is above 3.9.5 because 10 > 9,
    // and 3.1 equals 3.1.0.
    if (a != b) return a > b;
  }
  return false;
}

std::string version_for_query(std::string_view version) {
  std::string kept;
  for (char c : version) {
    // The limit counts kept characters, so dropped ones do not use it up.
    if (kept.size() == kVersionQueryLimit) break;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '+' || c == '-';
    if (keep) kept.push_back(c);
  }
  return kept;
}

std::string_view days_band(std::uint32_t days) {
  if (days <= 1) return "1";
  if (days <= 7) return "2-7";
  if (days <= 30) return "8-30";
  return "31+";
}

std::string local_date_text(const LocalTime& t) {
  return fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day);
}

DayCount count_day_of_use(Usage& usage, std::string_view today, std::string_view version) {
  DayCount out;
  // Any different date counts, an earlier one included. A second call on the same day leaves the
  // usage untouched and reports first=0.
  if (usage.last_ping != today) {
    usage.last_ping = std::string(today);
    if (usage.days < std::numeric_limits<std::uint32_t>::max()) ++usage.days;
    out.first = true;
  }
  out.query = fmt::format("?v={}&first={}&days={}", version_for_query(version), out.first ? 1 : 0,
                          days_band(usage.days));
  return out;
}

Result<LatestVersion> read_published(std::string_view body, std::string_view running,
                                     std::string_view product_page) {
  auto published = json::from_text<Published>(body);
  if (!published) return fail(published.error());
  LatestVersion latest;
  latest.version = std::string(trim_white_space(published->version));
  // Checked after trimming, so a version of white space alone is refused as well.
  if (latest.version.empty()) return fail("the published version is empty");
  latest.url = std::string(trim_white_space(published->url));
  if (latest.url.empty()) latest.url = std::string(product_page);
  latest.newer = version_is_newer(latest.version, running);
  return latest;
}

void UpdateCheck::run() {
  clock.sleep_for(kUpdateFirstWait);
  std::optional<std::string> query;
  // Called once, before the loop, so retries repeat the same query. Counting again on a later
  // attempt the same day would turn first=1 into first=0.
  if (count_day) query = count_day();
  const std::string path = std::string(kVersionFilePath) + query.value_or("");
  for (std::size_t attempt = 0;; ++attempt) {
    HttpsResponse response = https.get(settings.host, path);
    if (https_no_answer(response)) {
      clock.sleep_for(update_retry_wait(attempt));
      continue;
    }
    const std::string* body = https_body(response);
    if (!body) return;  // any status ends the check: the host answered
    auto latest = read_published(*body, running_version, settings.product_page);
    if (!latest) return;
    if (store) store(*latest);
    if (announce) announce(latest_version_json(*latest));
    return;
  }
}

}  // namespace purrwick
