// The Config record: defaults, the reading rules on whole records, and the three written forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "json/writer.h"

namespace purrwick {
namespace {

// Reads small JSON texts into Config records and compares them with the defaults, then writes
// records out and compares the exact text, and finally joins both directions in a round trip. R
// holds the six keys these tests treat as the base of a readable record, without braces, so that a
// test can append further keys before closing the object. The read helper turns a failed read into
// a test failure, while tests of error messages call config_from_json_text directly. The last test
// exercises the JSON writer without a Config.
const std::string R =
    R"("enabled":true,"mode":"close","countdownSeconds":3,"snoozeMinutes":5,"pollMs":1000,"urlPollMs":1500)";

// A failed read is recorded and an empty Config returned, so the calling test goes on to its own
// comparisons instead of using a missing value. The error text is evaluated only when the
// expectation fails.
Config read(const std::string& text) {
  auto r = config_from_json_text(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? *r : Config{};
}

TEST(ConfigRecord, SixKeysGiveEveryOtherDefault) {
  Config c = read("{" + R + "}");
  EXPECT_EQ(c, default_config());
  ASSERT_EQ(c.sites.size(), 2u);
  for (const Focus& f : c.sites) {
    EXPECT_EQ(f.minutes, 20u);
    EXPECT_TRUE(f.enabled);
    // Default addresses are a host and one path part with no scheme, as in youtube.com/shorts.
    EXPECT_EQ(f.url.find("://"), std::string::npos);
    EXPECT_EQ(std::count(f.url.begin(), f.url.end(), '/'), 1);
  }
  EXPECT_EQ(c.cat, default_cat_settings());
  EXPECT_EQ(c.cat.coat, "cream");
  // The outer parentheses are needed: the preprocessor would otherwise split the macro arguments
  // at the commas inside the braces.
  EXPECT_EQ(c.bedtime, (BedtimeSettings{true, "23:00", "05:00"}));
  EXPECT_EQ(c.water, (WaterSettings{false, 60}));
  EXPECT_EQ(c.usage, (Usage{true, "", 0}));
  EXPECT_EQ(c.session, (SessionSettings{25, true}));
  EXPECT_FALSE(c.focus);
  EXPECT_FALSE(c.weather_place);
  // The positional form of the same six values.
  EXPECT_EQ(read(R"([true,"close",3,5,1000,1500])"), c);
}

TEST(ConfigRecord, ReadingRules) {
  // An empty list that is present stays empty; the two default sites stand in only for a missing
  // key.
  EXPECT_TRUE(read("{" + R + R"(,"sites":[]})").sites.empty());
  Config cat = read("{" + R + R"(,"cat":{"scale":1.2,"speed":1,"wander":true,"sleepy":false}})");
  EXPECT_EQ(cat.cat.scale, 1.2);
  // The text has the integer 1, which is accepted for a floating-point field.
  EXPECT_EQ(cat.cat.speed, 1.0);
  EXPECT_FALSE(cat.cat.sleepy);
  EXPECT_FALSE(cat.cat.type_along);
  EXPECT_FALSE(cat.cat.follow);
  EXPECT_EQ(cat.cat.greeting_name, "");
  EXPECT_EQ(cat.cat.coat, "cream");
  Config pair = read("{" + R + R"(,"sites":[["a.com",7]]})");
  // A site may also be an array in field order; the missing third element makes it enabled.
  EXPECT_EQ(pair.sites, (std::vector<Focus>{{"a.com", 7, true}}));
  EXPECT_FALSE(read("{" + R + R"(,"focus":null})").focus);
  EXPECT_EQ(read("{" + R + R"(,"focus":{"url":"x.com","minutes":3}})").focus, (Focus{"x.com", 3, true}));
  EXPECT_EQ(read("{" + R + R"(,"unknown":{"deep":[1,{"a":null}]}})"), default_config());
  // Several keys are missing here, and the message names mode, the first of them in record order.
  // Column 27 is the closing brace, the 27th character, where the object turns out to be
  // incomplete.
  EXPECT_EQ(config_from_json_text(R"({"enabled":true,"pollMs":1})").error(),
            "missing field `mode` at line 1 column 27");
  EXPECT_EQ(config_from_json_text(R"({"pollMs":1})").error(),
            "missing field `enabled` at line 1 column 12");
}

TEST(ConfigRecord, CompactForm) {
  const std::string text = config_to_json(default_config());
  EXPECT_EQ(text,
            R"({"enabled":true,"mode":"close","countdownSeconds":3,"snoozeMinutes":5,"pollMs":1000,"urlPollMs":1500,)"
            R"("sites":[{"url":"youtube.com/shorts","minutes":20,"enabled":true},{"url":"instagram.com/reels","minutes":20,"enabled":true}],)"
            R"("cat":{"scale":1.0,"speed":1.0,"wander":true,"sleepy":true,"typeAlong":false,"follow":false,"greetingName":"","coat":"cream"},)"
            R"("reminders":[],"water":{"enabled":false,"everyMinutes":60},"bedtime":{"enabled":true,"from":"23:00","to":"05:00"},)"
            R"("notes":[],"usage":{"enabled":true,"lastPing":"","days":0},"session":{"minutes":25,"chime":true},"weatherPlace":null})");
  Config c = read("{" + R + R"(,"focus":{"url":"x.com","minutes":3},"weatherPlace":{"name":"Oslo","lat":59.9,"lon":10}})");
  const std::string with = config_to_json(c);
  // The record read above does hold a focus, so this shows the writer dropping it and not merely
  // an unset field.
  EXPECT_EQ(with.find("focus"), std::string::npos);
  // The longitude was read from 10 and is written as 10.0: floating-point fields keep a fraction.
  EXPECT_NE(with.find(R"("weatherPlace":{"name":"Oslo","lat":59.9,"lon":10.0})"), std::string::npos);
}

TEST(ConfigRecord, PrettyForm) {
  const std::string text = config_to_pretty_json(default_config());
  EXPECT_TRUE(text.starts_with("{\n  \"enabled\": true,\n  \"mode\": \"close\",\n"));
  EXPECT_NE(text.find("  \"sites\": [\n    {\n      \"url\": \"youtube.com/shorts\",\n"
                      "      \"minutes\": 20,\n      \"enabled\": true\n    },\n    {\n"),
            std::string::npos);
  // An empty list stays on one line as [], while a filled object is spread over indented lines.
  EXPECT_NE(text.find("  \"reminders\": [],\n  \"water\": {\n    \"enabled\": false,\n"
                      "    \"everyMinutes\": 60\n  },\n"),
            std::string::npos);
  // The text ends at the brace, with no newline after it.
  EXPECT_TRUE(text.ends_with("  \"session\": {\n    \"minutes\": 25,\n    \"chime\": true\n  },\n"
                             "  \"weatherPlace\": null\n}"));
}

TEST(ConfigRecord, NotesListAndEscapes) {
  EXPECT_EQ(notes_to_json({}), "[]");
  EXPECT_EQ(notes_to_json({{"line\nquote\" é ✓", "2025-03-03T09:05"}, {"tab\t\x01\x1f\\", "b"}}),
            R"([{"text":"line\nquote\" é ✓","at":"2025-03-03T09:05"},{"text":"tab\t\u0001\u001f\\","at":"b"}])");
  EXPECT_EQ(json::json_string("\b\f\r/"), R"("\b\f\r/")");
  // A byte that is not valid UTF-8 is replaced by U+FFFD, so the output remains valid text.
  EXPECT_EQ(json::json_string("bad \xFF byte"), "\"bad \xEF\xBF\xBD byte\"");
}

TEST(ConfigRecord, WrittenFormsReadBackToTheSameRecord) {
  Config c = default_config();
  c.mode = "nag";
  c.sites = {{"a.example/x", 0, false}, {"é.example", 1440, true}};
  // This value needs 17 significant digits; written with fewer it would read back as 0.3 and the
  // comparison would fail.
  c.cat.scale = 0.30000000000000004;
  c.cat.speed = 1e-7;
  c.cat.greeting_name = "Zoë \"Z\"";
  c.reminders = {{"call\nmum", "2025-03-07T09:05", true, false}};
  c.notes = {{"a\\b", "2025-01-01T00:00"}};
  // The day count is the largest 32-bit unsigned value, which must not pass through a signed type.
  c.usage = {false, "2025-01-01", 4294967295u};
  c.weather_place = Place{"Quito", -0.1807, -78.4678};
  for (const std::string& text : {config_to_json(c), config_to_pretty_json(c)}) {
    EXPECT_EQ(read(text), c) << text;
    // The same text is also parsed by the JSON library first, so the reader that takes a value has
    // to agree with the one that takes text.
    EXPECT_EQ(config_from_value(nlohmann::json::parse(text)).value(), c);
  }
  // The legacy field is never written, so it does not come back.
  c.focus = Focus{"x", 1, true};
  EXPECT_FALSE(read(config_to_pretty_json(c)).focus);
}

TEST(JsonWriter, GeneralValuesAndEmptyContainers) {
  json::Writer pretty(json::Style::kPretty);
  pretty.begin_object().key("a").begin_array().end_array().key("b").begin_object().end_object();
  // An empty optional is written as null, keeping its place in the array.
  pretty.key("c").begin_array().value(1).value(-2.5).value(std::optional<double>{}).end_array();
  pretty.end_object();
  EXPECT_EQ(pretty.str(), "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    -2.5,\n    null\n  ]\n}");
  json::Writer compact;
  // The parsed value remembers that 1 is an integer and 1.0 is not, and the writer must keep them
  // apart.
  compact.value(nlohmann::json::parse(R"({"x":[1,-1,1.0,"s",null,true]})"));
  EXPECT_EQ(compact.str(), R"({"x":[1,-1,1.0,"s",null,true]})");
}

}  // namespace
}  // namespace purrwick
