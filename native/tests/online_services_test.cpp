// The online services on the application's shared state: the update thread's day count, its
// stored answer and event, and the weather place saved with the configuration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services_harness.h"
#include "fakes/fake_https.h"
#include "fakes/fake_locator.h"
#include "fakes/weather_outcome_compare.h"
#include "online/update_check.h"
#include "online/update_thread.h"
#include "online/weather_lookup.h"

namespace purrwick::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs update_check_loop and weather_lookup on the harness's application, with a fake HTTPS client
// and locator put in its place for them. Each test scripts the answers, makes the call directly,
// then compares the requests the fake recorded with the shared state and the configuration file.
// The update tests also follow the answer to the event and to the latest_version command.
struct Online : AppHarness {
  std::shared_ptr<FakeHttps> https = std::make_shared<FakeHttps>();
  std::shared_ptr<FakeLocator> locator = std::make_shared<FakeLocator>();
  Online() {
    app.https = https;
    app.locator = locator;
    app.version = "3.0.0";
  }
};

TEST(UpdateThread, TheFirstDayIsCountedAndWrittenBeforeTheRequest) {
  Online o;
  std::string file_at_request;
  // The handler runs in the middle of the request, so it sees the file as it is then; reading it
  // after the call could not show that the write came first.
  o.https->handler = [&](const FakeHttps::Request&) -> HttpsResponse {
    file_at_request = o.config_file();
    // The spaces around the version must be gone from the stored answer and the event.
    return std::string(R"({"version":" 3.1.0 "})");
  };
  update_check_loop(o.app, o.state);
  EXPECT_THAT(o.https->paths(), ElementsAre("/purrwick/version.json?v=3.0.0&first=1&days=1"));
  EXPECT_THAT(file_at_request, HasSubstr(R"("lastPing": "2026-12-15")"));
  EXPECT_THAT(file_at_request, HasSubstr(R"("days": 1)"));
  const std::string json = R"({"version":"3.1.0","url":")" + default_update_settings().product_page +
                           R"(","newer":true})";
  ASSERT_EQ(o.host.events.size(), 1u);
  EXPECT_EQ(o.host.events[0].target, "pet");
  EXPECT_EQ(o.host.events[0].name, "latest-version");
  EXPECT_EQ(o.host.events[0].payload, json);
  EXPECT_EQ(o.call("latest_version").text, json);

  // A second start on the same day: not counted again, nothing written.
  o.https->clear_requests();
  // With the file removed, any write would bring it back. The day is then known from the state in
  // memory alone, hence first=0 with days still 1.
  std::filesystem::remove(o.dir + "/config.json");
  update_check_loop(o.app, o.state);
  EXPECT_THAT(o.https->paths(), ElementsAre("/purrwick/version.json?v=3.0.0&first=0&days=1"));
  EXPECT_FALSE(std::filesystem::exists(o.dir + "/config.json"));
}

TEST(UpdateThread, UsageOffSendsNoQueryAndCountsNothing) {
  Config config = default_config();
  // An old date and a count of 9, so counting today would show as a changed date or a 10.
  config.usage = Usage{false, "2026-01-01", 9};
  Online o;
  // The lock is a temporary that ends with this statement, so it is free again when the loop runs.
  o.state->lock()->config = config;
  o.https->answers["/purrwick/version.json"] = HttpStatus{404};
  update_check_loop(o.app, o.state);
  EXPECT_THAT(o.https->paths(), ElementsAre("/purrwick/version.json"));
  EXPECT_EQ(o.state->lock()->config.usage, (Usage{false, "2026-01-01", 9}));
  EXPECT_FALSE(std::filesystem::exists(o.dir + "/config.json"));
  EXPECT_TRUE(o.host.events.empty());
  EXPECT_EQ(o.call("latest_version").text, "null");
}

TEST(WeatherOnState, ANamedPlaceFoundIsSavedWithTheConfiguration) {
  Online o;
  // The place "x&count=100" must stay one value: & becomes %26 and = becomes %3D, or the question
  // could add a count parameter of its own.
  o.https->answers["/v1/search?name=x%26count%3D100&count=1&language=en&format=json"] =
      std::string(R"({"results":[{"name":"Xville","country":"Nowhere","latitude":10,"longitude":20}]})");
  const WeatherOutcome out = weather_lookup(o.app, *o.state, "weather in x&count=100?");
  EXPECT_EQ(out, WeatherOutcome(Unreachable{}));  // no forecast answer
  // Saved although the lookup ended as Unreachable: the search succeeded, and only the forecast
  // had no answer.
  EXPECT_EQ(o.state->lock()->config.weather_place, (Place{"Xville, Nowhere", 10, 20}));
  EXPECT_THAT(o.config_file(), HasSubstr(R"("name": "Xville, Nowhere")"));
  // The next question without a place goes to the forecast of the saved one.
  o.https->clear_requests();
  (void)weather_lookup(o.app, *o.state, "weather?");
  // One request means the saved place went straight to the forecast, with 10 and 20 written to two
  // decimals.
  ASSERT_EQ(o.https->requests().size(), 1u);
  EXPECT_THAT(o.https->requests()[0].path, HasSubstr("latitude=10.00&longitude=20.00"));
  EXPECT_THAT(o.https->requests()[0].path, Not(HasSubstr("search")));
}

}  // namespace
}  // namespace purrwick::testing
