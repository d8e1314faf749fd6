/*
 * Follows a weather question from its words to the finished outcome. Tables first test the helpers
 * that pick out the place, build the request paths and read the services' answers. The Lookup
 * fixture then runs complete lookups on a fake clock, HTTPS client and locator. Its caches and
 * saved place outlive the Weather object made for each question, so a test can ask, advance the
 * clock or change an answer, and ask again. Fake answers are keyed by path, so the path a test
 * registers must match the one the lookup builds, down to its escaping and rounding.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "fakes/fake_https.h"
#include "fakes/fake_locator.h"
#include "fakes/weather_outcome_compare.h"
#include "config/sanitise.h"
#include "online/weather.h"

namespace purrwick::testing {
namespace {

using ::testing::ElementsAre;
using std::chrono::seconds;

// The place is found by words, not by meaning: "in the morning" leaves "morning" as a place, and
// "for today in paris" keeps its "in". An empty result means no place was named, and the lookup
// then turns to the position or the saved place.
TEST(WeatherPlace, TheWordsOfAQuestionNameThePlace) {
  struct Case {
    const char* question;
    const char* place;
  };
  const Case cases[] = {
      {"weather in paris?", "paris"},
      {"What's the weather like in New York today?", "new york"},
      {"paris weather?", "paris"},
      {"weather for today in paris?", "in paris"},
      {"what is the weather?", ""},
      {"weather in the morning?", "morning"},
      {"Weather in SÃO PAULO?", "são paulo"},
      {"weather in today now?", ""},
      {"how's the weather at (the) «Zürich»!", "zürich"},
      {"rain tomorrow?", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(place_text(place_words(c.question)), c.place) << c.question;
  // Punctuation goes from the ends of a word but stays inside it, as in x-y. A no-break space
  // separates words like a plain one, and a word made only of punctuation disappears.
  EXPECT_THAT(place_words("  ...hi!!  ¿qué?\u00a0x-y  -- "), ElementsAre("hi", "qué", "x-y"));
}

TEST(WeatherPlace, PlaceNamesGoIntoTheQueryEscaped) {
  // Each UTF-8 byte outside the plain set is escaped by itself, so the two-byte ã becomes %C3%A3,
  // while a space becomes a plus.
  EXPECT_EQ(encode_query_value("são paulo"), "s%C3%A3o+paulo");
  // Without this, a place text could add or override parameters of the request.
  EXPECT_EQ(encode_query_value("x&count=100"), "x%26count%3D100");
  EXPECT_EQ(encode_query_value("l'aquila/~a_b.c-d#"), "l%27aquila%2F~a_b.c-d%23");
  EXPECT_EQ(place_search_path("  x&count=100 "),
            "/v1/search?name=x%26count%3D100&count=1&language=en&format=json");
  // Two decimals are kept, so positions about a kilometre apart or less can share one key.
  EXPECT_EQ(forecast_key(13.08268, -80.275), "13.08,-80.28");
  // A small negative number keeps its sign when rounded to zero, and a whole number is padded to
  // two decimals.
  EXPECT_EQ(reverse_geocode_path(-0.001, 5),
            "/data/reverse-geocode-client?latitude=-0.00&longitude=5.00&localityLanguage=en");
}

TEST(WeatherAnswers, PlaceSearchResults) {
  // Keeps only the place; whether the service answered at all is checked separately below.
  auto found = [](std::string body) { return read_place_search(body).place; };
  // The label is the name and the region. The country is left out when the region already tells
  // more than the name does.
  EXPECT_EQ(found(R"({"results":[{"name":" Paris ","admin1":"Île-de-France","country":"France",
                "latitude":48.85,"longitude":2}]})"),
            (FoundPlace{"Paris, Île-de-France", 48.85, 2}));
  // A region equal to the name says nothing new, so the country takes its place.
  EXPECT_EQ(found(R"({"results":[{"name":"Singapore","admin1":"Singapore","country":"Republic",
                "latitude":1.3,"longitude":103.8}]})")->label,
            "Singapore, Republic");
  // Region and country both repeat the name, so the name stands alone. The country is trimmed
  // before it is compared, or its leading space would make it look different.
  EXPECT_EQ(found(R"({"results":[{"name":"Monaco","admin1":"Monaco","country":" Monaco",
                "latitude":43.7,"longitude":7.4}]})")->label,
            "Monaco");
  // The limits of 90 and 180 degrees themselves are valid.
  EXPECT_EQ(found(R"({"results":[{"name":"Edge","latitude":90,"longitude":-180}]})"),
            (FoundPlace{"Edge", 90, -180}));
  // A place needs a name that is not blank and two coordinates that are JSON numbers within range.
  // A quoted number or one too large for a double gives no place.
  for (const char* bad : {
           "", "{}", R"({"results":[]})", R"({"results":{}})", R"({"results":[{"name":"  ",
           "latitude":1,"longitude":1}]})",
           R"({"results":[{"name":"A","latitude":90.5,"longitude":1}]})",
           R"({"results":[{"name":"A","latitude":1e400,"longitude":1}]})",
           R"({"results":[{"name":"A","latitude":"1","longitude":1}]})",
           R"({"results":[{"name":"A","latitude":1}]})"}) {
    EXPECT_EQ(found(bad), std::nullopt) << bad;
  }
  // Only the service's own answer tells that it knows no such place.
  struct Answered {
    const char* body;
    bool answered;
  };
  // Any complete JSON object counts as the service's answer, even without results or with an
  // unusable one. A list, a bare text, a web page or a body cut short does not, and the lookup
  // must then report a failure instead of an unknown place.
  for (const Answered& a : {Answered{R"({"results":[]})", true},
                            Answered{R"({"generationtime_ms":0.3})", true},
                            Answered{R"({"results":[{"name":"A"}]})", true},
                            Answered{"", false},
                            Answered{"<html>Sign in to the network</html>", false},
                            Answered{R"({"results":[{"name":"Cut)", false},
                            Answered{"[]", false},
                            Answered{"\"paris\"", false}}) {
    EXPECT_EQ(read_place_search(a.body).answered, a.answered) << a.body;
  }
}

// The locality stands in for a blank city, and the country for a missing region. Unlike the place
// search, a repeated name is kept, as in "Berlin, Berlin". A country without a city or locality is
// too vague and gives the general label.
TEST(WeatherAnswers, ReverseGeocodingLabels) {
  struct Case {
    const char* body;
    const char* label;
  };
  const Case cases[] = {
      {R"({"city":"Chennai","principalSubdivision":"Tamil Nadu","countryName":"India"})",
       "Chennai, Tamil Nadu"},
      {R"({"city":"Berlin","principalSubdivision":"Berlin","countryName":"Berlin"})",
       "Berlin, Berlin"},
      {R"({"city":" ","locality":"Hamlet","countryName":"Nowhere"})", "Hamlet, Nowhere"},
      {R"({"city":"Solo"})", "Solo"},
      {R"({"countryName":"India"})", "Where you are"},
      {"not json", "Where you are"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_reverse_label(c.body), c.label) << c.body;
}

// Both extras bring their own leading comma, so an empty text leaves the field out and the JSON
// still parses.
std::string forecast_body(std::string current_extra = R"(,"weather_code":2)",
                          std::string daily_extra = R"(,"precipitation_probability_max":[40])") {
  return R"({"current":{"temperature_2m":21.4,"apparent_temperature":20.1,"relative_humidity_2m":55.5,"wind_speed_10m":12.3)" +
         current_extra + R"(},"daily":{"temperature_2m_max":[25],"temperature_2m_min":[-3])" +
         daily_extra + "}}";
}

TEST(WeatherAnswers, ForecastFieldRules) {
  auto f = read_forecast(forecast_body());
  ASSERT_TRUE(f);
  // The humidity of 55.5 is rounded to 56, while the temperatures and the wind keep their
  // decimals.
  EXPECT_EQ(*f, (Forecast{21.4, 20.1, 12.3, 25, -3, 2, 56, 40}));

  // A missing chance of rain stays unknown; it must not turn into 0, which would promise a dry
  // day.
  EXPECT_EQ(read_forecast(forecast_body("", ""))->rain_chance, std::nullopt);
  struct Code {
    const char* text;
    std::uint16_t code;
  };
  // Only a plain non-negative integer is taken as a code. A fraction, an exponent, a minus sign or
  // quotes give 0, and a value above 16 bits stops at 65535 instead of wrapping.
  for (const Code& c : {Code{"2.0", 0}, Code{"-1", 0}, Code{"70000", 65535}, Code{"1e1", 0},
                        Code{"\"3\"", 0}, Code{"95", 95}}) {
    EXPECT_EQ(read_forecast(forecast_body(std::string(",\"weather_code\":") + c.text))->weather_code,
              c.code)
        << c.text;
  }
  // The chance is held to 0 to 100. The 1e300 below is a valid double but fits no integer type, so
  // the limit has to be applied before the conversion.
  EXPECT_EQ(read_forecast(forecast_body("", R"(,"precipitation_probability_max":[150])"))->rain_chance, 100);
  EXPECT_EQ(read_forecast(forecast_body("", R"(,"precipitation_probability_max":[-0.4])"))->rain_chance, 0);
  EXPECT_EQ(read_forecast(forecast_body("", R"(,"precipitation_probability_max":[1e300])"))->rain_chance, 100);
  // A number too large for a double makes the whole answer unreadable.
  EXPECT_EQ(read_forecast(forecast_body("", R"(,"precipitation_probability_max":[1e999])")), std::nullopt);
  // Feels-like falls back to the temperature; a huge humidity never reaches a conversion.
  auto sparse = read_forecast(
      R"({"current":{"temperature_2m":-5,"relative_humidity_2m":1e300},"daily":{"temperature_2m_max":[1],"temperature_2m_min":[-9]}})");
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->feels_like, -5);
  EXPECT_EQ(sparse->humidity, 100);
  // A missing wind reads as 0, unlike the chance of rain, which stays unknown.
  EXPECT_EQ(sparse->wind, 0);

  // The current temperature and both daily limits are required: without a number for each there is
  // no forecast. The last case nests 300 lists, which must be refused like any other unusable
  // body.
  for (std::string bad : {std::string(R"({"current":{"temperature_2m":1}})"),
                          std::string(R"({"current":{"temperature_2m":1e400},"daily":{"temperature_2m_max":[1],"temperature_2m_min":[1]}})"),
                          std::string(R"({"current":{"temperature_2m":1},"daily":{"temperature_2m_max":[],"temperature_2m_min":[1]}})"),
                          std::string(R"({"current":{"temperature_2m":null},"daily":{"temperature_2m_max":[1],"temperature_2m_min":[1]}})"),
                          std::string(300, '[') + std::string(300, ']')}) {
    EXPECT_EQ(read_forecast(bad), std::nullopt) << bad.substr(0, 60);
  }
  EXPECT_EQ(weather_word(2), "partly cloudy");
  // A code without a word of its own still gets a description.
  EXPECT_EQ(weather_word(4), "unsettled");
  EXPECT_EQ(weather_word(99), "thunderstorm with hail");
}

// A lookup on fakes: the hosts are named after their role.
struct Lookup {
  FakeClock clock;
  FakeHttps https;
  FakeLocator locator;
  // Held here and not in Weather, so a forecast or position found by one question is there for the
  // next.
  WeatherCaches caches;
  bool online = true;
  std::optional<Place> saved;
  std::vector<Place> saves;

  // Builds a new Weather for each question, so whatever carries over must come from the caches or
  // the saved place.
  WeatherOutcome ask(std::string_view question) {
    Weather w{clock, https, &locator, {"geo", "forecast", "reverse"}, caches};
    w.connected = [&] { return online; };
    w.saved_place = [&] { return saved; };
    // Records the save and also makes it the current saved place, so a later question in the same
    // test sees it.
    w.save_place = [&](const Place& p) {
      saves.push_back(p);
      saved = p;
    };
    return w.lookup(question);
  }
  // Counts by host, so place searches and reverse geocoding do not disturb the cache tests.
  int forecasts_asked() const {
    int n = 0;
    for (const auto& r : https.requests()) n += r.host == "forecast";
    return n;
  }
};

// The name is in lower case because the question's words are lowered before the search.
const std::string kSaoPauloSearch = "/v1/search?name=s%C3%A3o+paulo&count=1&language=en&format=json";
const std::string kSaoPauloForecast = forecast_path(-23.5475, -46.63611);

TEST(WeatherLookup, ANamedPlaceIsSearchedSavedAndForecast) {
  Lookup l;
  l.https.answers[kSaoPauloSearch] = std::string(
      R"({"results":[{"name":"São Paulo","admin1":"São Paulo","country":"Brazil","latitude":-23.5475,"longitude":-46.63611}]})");
  l.https.answers[kSaoPauloForecast] = forecast_body();
  WeatherOutcome out = l.ask("weather in são paulo?");
  // The order matters: the search has to supply the coordinates before the forecast can be asked
  // for.
  EXPECT_THAT(l.https.requests(),
              ElementsAre(FakeHttps::Request{"geo", kSaoPauloSearch},
                          FakeHttps::Request{"forecast", kSaoPauloForecast}));
  // The request carries rounded coordinates, while the saved place further down keeps them in
  // full.
  EXPECT_NE(kSaoPauloForecast.find("latitude=-23.55&longitude=-46.64&current="), std::string::npos);
  const WeatherReport* r = std::get_if<WeatherReport>(&out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->place, "São Paulo, Brazil");
  EXPECT_EQ(r->description, "partly cloudy");
  EXPECT_EQ(r->temperature_c, 21.4);
  EXPECT_EQ(r->humidity_percent, 56);
  EXPECT_EQ(r->rain_chance_percent, 40);
  EXPECT_EQ(r->age_minutes, 0u);
  EXPECT_FALSE(r->stale_rate_limited);
  EXPECT_EQ(r->place_source, PlaceSource::kNamed);
  EXPECT_THAT(l.saves, ElementsAre(Place{"São Paulo, Brazil", -23.5475, -46.63611}));
  // A named place needs no position, so the locator is left alone.
  EXPECT_EQ(l.locator.calls, 0);
}

TEST(WeatherLookup, ANamedPlaceNotFoundNeverFallsBack) {
  Lookup l;
  // A position and a saved place are both at hand, so a fallback would show up as a locator call
  // or a forecast request.
  l.locator.fix = Position{10, 10};
  l.saved = Place{"Saved", 1, 1};
  l.https.answers["/v1/search?name=atlantis&count=1&language=en&format=json"] =
      std::string(R"({"results":[]})");
  EXPECT_EQ(l.ask("weather in Atlantis?"), WeatherOutcome(PlaceNotFound{"atlantis"}));
  // Offline, nobody can say whether the place exists, so the outcome changes from not found to
  // unreachable.
  l.online = false;
  EXPECT_EQ(l.ask("weather in Atlantis?"), WeatherOutcome(Unreachable{}));
  EXPECT_EQ(l.locator.calls, 0);
  EXPECT_EQ(l.forecasts_asked(), 0);
  EXPECT_TRUE(l.saves.empty());
}

TEST(WeatherLookup, APlaceSearchThatFailsIsUnreachableNotNotFound) {
  const std::string search = "/v1/search?name=paris&count=1&language=en&format=json";
  struct Case {
    const char* name;
    HttpsResponse answer;
    WeatherOutcome expect;
  };
  // Not found is reported only when a readable answer holds no usable place. Every status gives
  // unreachable here, even 404 and 429, because none of them says anything about the place.
  const Case cases[] = {
      {"no answer", NoAnswer{}, Unreachable{}},
      {"not found status", HttpStatus{404}, Unreachable{}},
      {"refused", HttpStatus{429}, Unreachable{}},
      {"server error", HttpStatus{503}, Unreachable{}},
      {"unreadable status", HttpStatus{0}, Unreachable{}},
      {"a portal's page", std::string("<html>log in</html>"), Unreachable{}},
      {"a body cut short", std::string(R"({"results":[{"name":"Par)"), Unreachable{}},
      {"no results", std::string(R"({"results":[]})"), PlaceNotFound{"paris"}},
      {"no results member", std::string(R"({"generationtime_ms":0.4})"), PlaceNotFound{"paris"}},
      {"no coordinates", std::string(R"({"results":[{"name":"Paris"}]})"), PlaceNotFound{"paris"}},
  };
  for (const Case& c : cases) {
    Lookup l;
    l.saved = Place{"Saved", 1, 1};
    l.https.answers[search] = c.answer;
    EXPECT_EQ(l.ask("weather in paris?"), c.expect) << c.name;
    // A single request shows that the search is not repeated and that no forecast is fetched for
    // the saved place instead.
    EXPECT_EQ(l.https.requests().size(), 1u) << c.name;
    EXPECT_TRUE(l.saves.empty()) << c.name;
  }
}

TEST(WeatherLookup, WithoutARouteOutNothingIsAsked) {
  Lookup l;
  l.online = false;
  l.locator.fix = Position{13.0827, 80.2707};
  // This would answer any request, so the empty request list below proves that none was sent, not
  // merely that none succeeded.
  l.https.handler = [](const FakeHttps::Request&) -> HttpsResponse { return std::string("{}"); };
  EXPECT_EQ(l.ask("weather in paris?"), WeatherOutcome(Unreachable{}));
  EXPECT_EQ(l.ask("weather?"), WeatherOutcome(Unreachable{}));  // the position, unnamed
  l.locator.fix.reset();
  l.saved = Place{"Home", 1, 2};
  EXPECT_EQ(l.ask("weather?"), WeatherOutcome(Unreachable{}));
  EXPECT_TRUE(l.https.requests().empty());

  // A forecast fetched before the route went still answers, without a request.
  l.online = true;
  // Clears the catch-all answer so that the answers registered by path are used again.
  l.https.handler = nullptr;
  l.https.answers[forecast_path(1, 2)] = forecast_body();
  ASSERT_TRUE(std::holds_alternative<WeatherReport>(l.ask("weather?")));
  l.https.clear_requests();
  l.online = false;
  // Two hours is past the ten minutes in which a copy counts as fresh, but within the six hours in
  // which it may still stand in for a failed request.
  l.clock.advance(seconds(7200));
  const WeatherOutcome out = l.ask("weather?");
  ASSERT_TRUE(std::holds_alternative<WeatherReport>(out));
  EXPECT_EQ(std::get<WeatherReport>(out).age_minutes, 120u);
  // The flag is only for a refusal by the service; being offline leaves it unset, though the copy
  // is just as old.
  EXPECT_FALSE(std::get<WeatherReport>(out).stale_rate_limited);
  EXPECT_TRUE(l.https.requests().empty());

  // A position found while offline is not kept under its stand-in label.
  l.online = true;
  l.locator.fix = Position{13.0827, 80.2707};
  l.https.answers[reverse_geocode_path(13.0827, 80.2707)] = std::string(R"({"city":"Chennai"})");
  l.https.answers[forecast_path(13.0827, 80.2707)] = forecast_body();
  const WeatherOutcome here = l.ask("weather?");
  ASSERT_TRUE(std::holds_alternative<WeatherReport>(here));
  EXPECT_EQ(std::get<WeatherReport>(here).place, "Chennai");
}

TEST(WeatherLookup, ALongPlaceNameIsSavedCutToWhatTheConfigurationKeeps) {
  Lookup l;
  std::string name;
  for (int i = 0; i < 60000; ++i) name += i % 2 ? "\u00e9" : "a";  // é: two bytes
  std::string body = R"({"results":[{"name":")" + name + R"(","latitude":1,"longitude":2}]})";
  l.https.answers["/v1/search?name=x&count=1&language=en&format=json"] = body;
  l.https.answers[forecast_path(1, 2)] = forecast_body();
  ASSERT_TRUE(std::holds_alternative<WeatherReport>(l.ask("weather in x?")));
  ASSERT_EQ(l.saves.size(), 1u);
  std::string want;
  // The cut is made at 60 characters, here 30 of one byte and 30 of two, and does not split an é
  // in half.
  for (int i = 0; i < 60; ++i) want += i % 2 ? "\u00e9" : "a";
  EXPECT_EQ(l.saves[0].name, want);
  // Whatever the service sent, the saved place is one the configuration keeps unchanged.
  Config config;
  config.weather_place = l.saves[0];
  EXPECT_TRUE(sanitise_config(config).empty());
}

// The place is saved as soon as the search finds it, before the forecast is asked for, so a
// failing forecast does not lose it.
TEST(WeatherLookup, ThePlaceStaysSavedWhenItsForecastFails) {
  Lookup l;
  l.https.answers[kSaoPauloSearch] = std::string(
      R"({"results":[{"name":"São Paulo","latitude":-23.5475,"longitude":-46.63611}]})");
  l.https.answers[kSaoPauloForecast] = HttpStatus{503};
  EXPECT_EQ(l.ask("weather in são paulo?"), WeatherOutcome(Unreachable{}));
  ASSERT_EQ(l.saves.size(), 1u);
  // The next question without a place and without a position uses it.
  l.https.answers[kSaoPauloForecast] = forecast_body();
  const auto out = l.ask("weather?");
  ASSERT_TRUE(std::holds_alternative<WeatherReport>(out));
  EXPECT_EQ(std::get<WeatherReport>(out).place, "São Paulo");
  EXPECT_EQ(std::get<WeatherReport>(out).place_source, PlaceSource::kSavedPlace);
}

TEST(WeatherLookup, ForecastCacheRules) {
  const std::string paris = "/v1/search?name=paris&count=1&language=en&format=json";
  // The path must be built from the same coordinates as the search result below, or the fake has
  // no forecast to give.
  const std::string forecast = forecast_path(48.85, 2.35);
  struct Case {
    const char* name;
    seconds age;            // since the cached copy was fetched
    HttpsResponse refetch;  // the answer to a new request, if one is made
    bool asks;
    WeatherOutcome expect_kind;
    std::uint32_t age_minutes;
    bool stale_rate_limited;
  };
  // Stands only for the kind of outcome expected; its fields are not compared.
  const WeatherReport any;
  // A copy is fresh below 600 seconds and may replace a failed request below 21600. At either
  // limit it no longer may. Ages are given in whole minutes rounded down, so 599 seconds is 9 and
  // 21599 is 359.
  const Case cases[] = {
      {"fresh copy", seconds(599), HttpStatus{500}, false, any, 9, false},
      {"old copy, new answer", seconds(600), forecast_body(), true, any, 0, false},
      {"refused, two hours old", seconds(7200), HttpStatus{429}, true, any, 120, true},
      {"unreachable, two hours old", seconds(7200), NoAnswer{}, true, any, 120, false},
      {"refused, at the stale limit", seconds(21599), HttpStatus{429}, true, any, 359, true},
      {"refused, too old", seconds(21600), HttpStatus{429}, true, RateLimited{}, 0, false},
      {"bad answer, too old", seconds(21600), std::string("{}"), true, Unreachable{}, 0, false},
  };
  for (const auto& c : cases) {
    Lookup l;
    l.https.answers[paris] =
        std::string(R"({"results":[{"name":"Paris","latitude":48.85,"longitude":2.35}]})");
    l.https.answers[forecast] = forecast_body();
    ASSERT_TRUE(std::holds_alternative<WeatherReport>(l.ask("paris weather?")));
    l.clock.advance(c.age);
    // Swapped only after the first question has filled the cache, so this answer matters only if
    // the lookup asks again.
    l.https.answers[forecast] = c.refetch;
    WeatherOutcome out = l.ask("paris weather?");
    EXPECT_EQ(l.forecasts_asked(), c.asks ? 2 : 1) << c.name;
    // Compares which alternative the outcome holds, because a report's contents differ from the
    // empty one in the table.
    ASSERT_EQ(out.index(), c.expect_kind.index()) << c.name;
    if (const WeatherReport* r = std::get_if<WeatherReport>(&out)) {
      EXPECT_EQ(r->age_minutes, c.age_minutes) << c.name;
      EXPECT_EQ(r->stale_rate_limited, c.stale_rate_limited) << c.name;
    }
  }
}

// With nothing cached, 429 is told apart from every other failure. The second question sees the
// new status at once, so a failure is not itself cached.
TEST(WeatherLookup, NoCachedCopyGivesTheFailure) {
  Lookup l;
  l.saved = Place{"Home", 1, 2};
  l.https.answers[forecast_path(1, 2)] = HttpStatus{429};
  EXPECT_EQ(l.ask("weather?"), WeatherOutcome(RateLimited{}));
  l.https.answers[forecast_path(1, 2)] = HttpStatus{404};
  EXPECT_EQ(l.ask("weather?"), WeatherOutcome(Unreachable{}));
}

TEST(WeatherLookup, ThePositionIsLabelledAndKeptHalfAnHour) {
  Lookup l;
  l.locator.fix = Position{13.0827, 80.2707};
  l.https.answers[reverse_geocode_path(13.0827, 80.2707)] =
      std::string(R"({"city":"Chennai","principalSubdivision":"Tamil Nadu"})");
  l.https.answers[forecast_path(13.0827, 80.2707)] = forecast_body();
  // Puts the place and its source into one text, so a single comparison checks both.
  auto place_of = [](const WeatherOutcome& o) {
    const WeatherReport* r = std::get_if<WeatherReport>(&o);
    return r ? r->place + (r->place_source == PlaceSource::kWindowsLocation ? " (here)" : "")
             : std::string("no report");
  };
  EXPECT_EQ(place_of(l.ask("what is the weather?")), "Chennai, Tamil Nadu (here)");
  // The locator gets at most six seconds to find a position.
  EXPECT_EQ(l.locator.last_limit, Millis(6000));
  // One second short of the limit. The forecast has aged past its ten minutes by now and is
  // fetched again; only the position and its label are reused.
  l.clock.advance(seconds(1799));
  EXPECT_EQ(place_of(l.ask("weather?")), "Chennai, Tamil Nadu (here)");
  EXPECT_EQ(l.locator.calls, 1);
  // Half an hour on, the position is asked again; a failed label is still cached with it.
  l.clock.advance(seconds(1));
  l.https.answers.erase(reverse_geocode_path(13.0827, 80.2707));
  EXPECT_EQ(place_of(l.ask("weather?")), "Where you are (here)");
  EXPECT_EQ(l.locator.calls, 2);
  EXPECT_EQ(place_of(l.ask("weather?")), "Where you are (here)");
  // The general label is reused without asking the locator again, so a failed label does not cost
  // a new position search on each question.
  EXPECT_EQ(l.locator.calls, 2);
}

// Neither source is taken on trust: a saved place or a position outside the valid range counts as
// absent, and with both absent there is no location.
TEST(WeatherLookup, WithoutAFixTheSavedPlaceIfItIsUsable) {
  Lookup l;
  EXPECT_EQ(l.ask("weather?"), WeatherOutcome(NoLocation{}));
  l.saved = Place{"Edited", 1000, 0};  // a hand-edited file: never sent
  EXPECT_EQ(l.ask("weather?"), WeatherOutcome(NoLocation{}));
  // Every ordering comparison with NaN is false, so a check that only looks for values beyond the
  // limits would let it through.
  l.saved = Place{"Nan", std::nan(""), 0};
  EXPECT_EQ(l.ask("weather?"), WeatherOutcome(NoLocation{}));
  // The saved place is still the NaN one, so nothing usable is left to fall back on.
  l.locator.fix = Position{95, 0};  // out of range: no fix
  EXPECT_EQ(l.ask("weather?"), WeatherOutcome(NoLocation{}));
  EXPECT_TRUE(l.https.requests().empty());
}

}  // namespace
}  // namespace purrwick::testing
