// Reading records from parsed values: the text reader's messages without positions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "json/record.h"

namespace purrwick {
namespace {

// The fields have no outer braces, so a case can append one more before closing the object. They
// are enough on their own: adding a null focus and weatherPlace still reads without error, so an
// error in a case built on them comes from what it adds.
const std::string R =
    R"("enabled":true,"mode":"close","countdownSeconds":3,"snoozeMinutes":5,"pollMs":1000,"urlPollMs":1500)";

// An empty string stands for success.
std::string value_message(const nlohmann::json& v) {
  auto r = config_from_value(v);
  return r ? std::string() : r.error();
}

TEST(JsonValueReader, Messages) {
  // The parsed object keeps its keys sorted, so enabled comes before mode even where the text puts
  // mode first. The cases that append countdownSeconds repeat a key of R: the parse replaces the
  // 3, and only -1 or 2.5 reaches the reader. 4294967296 is 2 to the 32nd, one past the largest
  // u32.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"enabled":true})", "missing field `mode`"},
      {R"([true,"close",3,5,1000])", "invalid length 5, expected struct Config with 16 elements"},
      {R"([true,"close",3,5,1000,1500,[],null,{"scale":1,"speed":1,"wander":true,"sleepy":true},[],{},{},[],{},{},null,1])",
       "invalid length 17, expected fewer elements in array"},
      {"{" + R + R"(,"sites":[["a",5,true,1]]})", "invalid length 4, expected fewer elements in array"},
      {"{" + R + R"(,"water":[true,60,1]})", "invalid length 3, expected fewer elements in array"},
      {R"({"mode":5,"enabled":"x"})", "invalid type: string \"x\", expected a boolean"},
      {"5", "invalid type: integer `5`, expected struct Config"},
      {"{" + R + R"(,"usage":{"days":4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {"{" + R + R"(,"countdownSeconds":-1})", "invalid value: integer `-1`, expected u64"},
      {"{" + R + R"(,"countdownSeconds":2.5})", "invalid type: floating point `2.5`, expected u64"},
      {"{" + R + R"(,"sites":null})", "invalid type: null, expected a sequence"},
      {"{" + R + R"(,"cat":{"scale":1,"speed":1,"wander":true}})", "missing field `sleepy`"},
      {"{" + R + R"(,"focus":null,"weatherPlace":null})", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(value_message(nlohmann::json::parse(text)), expected) << text;
  }
  // A repeated key in the text: the parse kept the last value.
  EXPECT_EQ(value_message(nlohmann::json::parse(R"({"enabled":true,"enabled":"x"})")),
            "invalid type: string \"x\", expected a boolean");
}

TEST(JsonValueReader, ScalarKindsForArguments) {
  using nlohmann::json;
  // Folds value and error into one string, so a single comparison shows which came back.
  auto i32 = [](const json& v) {
    auto r = purrwick::json::from_value<std::int32_t>(v);
    return r ? std::to_string(*r) : r.error();
  };
  EXPECT_EQ(i32(json(-2147483648LL)), "-2147483648");
  EXPECT_EQ(i32(json(2147483647)), "2147483647");
  // One past either end of the range is an error, not a wrapped value.
  EXPECT_EQ(i32(json(2147483648LL)), "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(i32(json(-2147483649LL)), "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(i32(json(10.5)), "invalid type: floating point `10.5`, expected i32");
  EXPECT_EQ(i32(json("5")), "invalid type: string \"5\", expected i32");

  // Null is a successful read of an empty optional, so success and emptiness are checked apart.
  auto opt = purrwick::json::from_value<std::optional<std::uint64_t>>(json(nullptr));
  ASSERT_TRUE(opt.ok());
  EXPECT_FALSE(opt->has_value());
  // A value other than null must still fit the inner type; it does not become an empty optional.
  EXPECT_EQ(purrwick::json::from_value<std::optional<std::uint64_t>>(json(-5)).error(),
            "invalid value: integer `-5`, expected u64");
  EXPECT_EQ(purrwick::json::from_value<double>(json(3)).value(), 3.0);
  EXPECT_EQ(purrwick::json::from_value<std::string>(json(true)).error(),
            "invalid type: boolean `true`, expected a string");
  EXPECT_EQ(purrwick::json::from_value<bool>(json::array()).error(),
            "invalid type: sequence, expected a boolean");
}

}  // namespace
}  // namespace purrwick
