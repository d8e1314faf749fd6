/*
 * Checks four things in turn: how version texts are compared, how a day of use becomes a request
 * query, how the published version file is read, and how the complete check behaves. The first
 * three call free functions directly with tables of inputs. For the last, UpdateRun wires a fake
 * clock, a fake HTTPS client and three callbacks into an UpdateCheck. A loop test sets the fake
 * answers before calling run(), then looks at the requests sent, the seconds slept and what was
 * stored or announced.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "fakes/fake_clock.h"
#include "fakes/fake_https.h"
#include "online/update_check.h"

namespace purrwick::testing {
namespace {

using ::testing::ElementsAre;

TEST(VersionCompare, PublishedAgainstRunning) {
  struct Case {
    const char* published;
    const char* running;
    bool newer;
  };
  const Case cases[] = {
      {"v3.1.0", "3.0.0", true},       {"3.0", "3.0.0", false},
      {"3.0.0-beta", "3.0.0", false},  {"10.0.0", "9.9.9", true},
      {"3.0.1-rc1", "3.0.0", true},    {"V3.1.0", "3.0.0", false},
      {"beta", "1.0", false},          {"3.1", "dev", false},
      {" 3.1.0 ", "3.0.0", true},      {"3.0.0", "3.0.0", false},
      {"2.9", "3.0.0", false},         {"18446744073709551616.1", "0.0", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(version_is_newer(c.published, c.running), c.newer) << c.published << " vs " << c.running;
}

// Leading lower-case v's are dropped, and both a dot and a plus separate parts. An empty part is
// 0, so "1..2+" gives 1, 0, 2, 0.
TEST(VersionCompare, PartsOfAText) {
  EXPECT_EQ(version_parts("vv1.2"), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(version_parts("1..2+"), (std::vector<std::uint64_t>{1, 0, 2, 0}));
  // Too large for 64 bits reads as 0 and is no number; a number elsewhere still counts.
  EXPECT_EQ(version_parts("18446744073709551616.7"), (std::vector<std::uint64_t>{0, 7}));
  // The largest 64-bit value is still read exactly; one more would read as 0.
  EXPECT_EQ(version_parts("18446744073709551615"),
            (std::vector<std::uint64_t>{std::numeric_limits<std::uint64_t>::max()}));
  EXPECT_EQ(version_parts("  "), std::nullopt);
  // A capital V is not stripped, so the only part is no number and the whole text is refused.
  EXPECT_EQ(version_parts("V3"), std::nullopt);
}

// A day is new when its date differs from the stored one, not when it is later. With the clock set
// back from the 20th to the 16th, the count still goes from 30 to 31.
TEST(UsageCount, CountsEachLocalDayOnce) {
  struct Case {
    const char* name;
    Usage before;
    const char* today;
    Usage after;
    const char* query;
    bool first;
  };
  // At this value the count stays put instead of wrapping round to 0.
  const std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  const Case cases[] = {
      {"first start ever", {true, "", 0}, "2026-12-16", {true, "2026-12-16", 1},
       "?v=3.0.0&first=1&days=1", true},
      {"same day again", {true, "2026-12-16", 5}, "2026-12-16", {true, "2026-12-16", 5},
       "?v=3.0.0&first=0&days=2-7", false},
      {"next day", {true, "2026-12-15", 1}, "2026-12-16", {true, "2026-12-16", 2},
       "?v=3.0.0&first=1&days=2-7", true},
      {"clock set back", {true, "2026-12-20", 30}, "2026-12-16", {true, "2026-12-16", 31},
       "?v=3.0.0&first=1&days=31+", true},
      {"edited file: today, no days", {true, "2026-12-16", 0}, "2026-12-16",
       {true, "2026-12-16", 0}, "?v=3.0.0&first=0&days=1", false},
      {"count at its top", {true, "2026-12-15", kMax}, "2026-12-16", {true, "2026-12-16", kMax},
       "?v=3.0.0&first=1&days=31+", true},
      {"eighth day", {true, "2026-12-15", 7}, "2026-12-16", {true, "2026-12-16", 8},
       "?v=3.0.0&first=1&days=8-30", true},
  };
  for (const auto& c : cases) {
    // The function updates the usage in place, so it works on a copy of the table's constant
    // entry.
    Usage usage = c.before;
    DayCount count = count_day_of_use(usage, c.today, "3.0.0");
    EXPECT_EQ(usage, c.after) << c.name;
    // The query carries a band, not the exact count, chosen after the day is added: 7 days before
    // becomes 8, which falls in 8-30.
    EXPECT_EQ(count.query, c.query) << c.name;
    EXPECT_EQ(count.first, c.first) << c.name;
  }
}

TEST(UsageCount, TheVersionKeepsOnlyPlainCharacters) {
  EXPECT_EQ(version_for_query("3.0.0 beta_2 ü+x-y"), "3.0.0beta2+x-y");
  EXPECT_EQ(version_for_query(std::string(40, '7')), std::string(32, '7'));
  // Dropping "&" and "=" keeps a version text from adding a parameter of its own to the query.
  EXPECT_EQ(version_for_query("&days=9"), "days9");
  EXPECT_EQ(local_date_text(LocalTime{2026, 3, 7, 0, 0, 0}), "2026-03-07");
}

// A missing or blank address falls back to the product page given as the third argument. A null
// address, a repeated member or text after the JSON makes the file unusable.
TEST(PublishedVersion, ReadsTheVersionFile) {
  auto ok = read_published(R"( {"version":" 3.1.0 ","url":" https://x.example/d ","extra":[1]} )",
                           "3.0.0", "https://product.example/");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, (LatestVersion{"3.1.0", "https://x.example/d", true}));

  auto list = read_published(R"(["2.0.0"])", "3.0.0", "https://product.example/");
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(*list, (LatestVersion{"2.0.0", "https://product.example/", false}));

  auto blank_url = read_published(R"({"version":"3.0.0","url":"  "})", "3.0.0", "P");
  ASSERT_TRUE(blank_url);
  EXPECT_EQ(blank_url->url, "P");

  for (const char* bad : {"", "nope", R"({"url":"u"})", R"({"version":"  "})",
                          R"({"version":3})", R"({"version":"1","version":"2"})",
                          R"(["1","u","x"])", R"({"version":"1"} x)", R"("1.0")",
                          R"({"version":"1","url":null})"}) {
    EXPECT_FALSE(read_published(bad, "3.0.0", "P")) << bad;
  }
}

// A clock that remembers every sleep, in seconds.
class SleepLog : public FakeClock {
 public:
  // The lock covers only the list, since the base clock has already slept by then. Division drops
  // any part of a second.
  void sleep_for(Millis d) override {
    FakeClock::sleep_for(d);
    std::lock_guard l(m);
    slept.push_back(d.count() / 1000);
  }
  std::mutex m;
  std::vector<std::int64_t> slept;
};

struct UpdateRun {
  SleepLog clock;
  FakeHttps https;
  std::vector<LatestVersion> stored;
  std::vector<std::string> announced;
  // No value means the day is not counted and the request goes out without a query.
  std::optional<std::string> query = "?v=3.0.0&first=1&days=1";

  void run() {
    UpdateCheck check{clock, https, {"updates.example", "https://product.example/"}, "3.0.0"};
    check.count_day = [&] { return query; };
    check.store = [&](const LatestVersion& l) { stored.push_back(l); };
    check.announce = [&](const std::string& json) { announced.push_back(json); };
    check.run();
  }
};

TEST(UpdateCheckLoop, RetriesOnTheScheduleOnlyWhileNoAnswerComes) {
  UpdateRun r;
  int calls = 0;
  r.https.handler = [&](const FakeHttps::Request&) -> HttpsResponse {
    // Five unanswered tries and a sixth that succeeds reach far enough to show the last delay
    // repeating.
    if (++calls <= 5) return NoAnswer{};
    return std::string(R"({"version":" 3.1.0 "})");
  };
  r.run();
  // Six sleeps for six requests: the first 6 seconds pass before the first try, and the hour
  // repeats once the schedule is used up.
  EXPECT_THAT(r.clock.slept, ElementsAre(6, 30, 120, 600, 3600, 3600));
  ASSERT_EQ(r.https.requests().size(), 6u);
  for (const auto& req : r.https.requests()) {
    EXPECT_EQ(req.host, "updates.example");
    EXPECT_EQ(req.path, "/purrwick/version.json?v=3.0.0&first=1&days=1");
  }
  ASSERT_EQ(r.stored.size(), 1u);
  EXPECT_EQ(r.stored[0], (LatestVersion{"3.1.0", "https://product.example/", true}));
  EXPECT_THAT(r.announced,
              ElementsAre(R"({"version":"3.1.0","url":"https://product.example/","newer":true})"));
}

// Only silence is worth a retry. A status, even 0, or a body without a usable version is an answer
// and ends the check, leaving just the initial sleep.
TEST(UpdateCheckLoop, AnyStatusOrUnusableBodyEndsItAfterOneTry) {
  for (HttpsResponse answer : {HttpsResponse{HttpStatus{404}}, HttpsResponse{HttpStatus{500}},
                               HttpsResponse{HttpStatus{0}}, HttpsResponse{std::string("<html>")},
                               HttpsResponse{std::string(R"({"version":" "})")}}) {
    UpdateRun r;
    r.https.handler = [&](const FakeHttps::Request&) { return answer; };
    r.run();
    EXPECT_EQ(r.https.requests().size(), 1u);
    EXPECT_THAT(r.clock.slept, ElementsAre(6));
    EXPECT_TRUE(r.stored.empty());
    EXPECT_TRUE(r.announced.empty());
  }
}

TEST(UpdateCheckLoop, WithoutCountingTheRequestCarriesNoQuery) {
  UpdateRun r;
  r.query = std::nullopt;
  r.https.answers["/purrwick/version.json"] = std::string(R"({"version":"3.0.0","url":"u"})");
  r.run();
  EXPECT_THAT(r.https.paths(), ElementsAre("/purrwick/version.json"));
  ASSERT_EQ(r.stored.size(), 1u);
  // A version that is not newer is stored all the same, with its flag off.
  EXPECT_FALSE(r.stored[0].newer);
}

}  // namespace
}  // namespace purrwick::testing
