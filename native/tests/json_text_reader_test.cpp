// The text reader's messages and positions, case by case, on the Config record.
#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "json/source.h"

namespace purrwick {
namespace {

// The six required keys.
const std::string R =
    R"("enabled":true,"mode":"close","countdownSeconds":3,"snoozeMinutes":5,"pollMs":1000,"urlPollMs":1500)";
// The reader does not skip a byte order mark: its first byte is refused where a value should
// start.
const std::string BOM = "\xEF\xBB\xBF";

// Positions follow fixed rules. Columns count bytes, so each é takes two: in the case with "éé"
// the error is at column 23, not 21. A line feed starts a new line at column 0, and a carriage
// return is an ordinary byte. When the text ends too soon, the column is that of the last byte
// read, so three spaces give column 3.
struct Case {
  std::string input;
  std::string expected;  // empty: reads
};

// Success becomes an empty string, so one comparison covers both the texts that read and those
// that fail.
std::string read_message(const std::string& text) {
  auto r = config_from_json_text(text);
  return r ? std::string() : r.error();
}

TEST(JsonTextReader, MessagesAndPositions) {
  // Many columns below are counted past R. After an opening brace R fills columns 2 to 100, the
  // closing brace is 101, and an extra x is reported at 102. A change to R moves them all, and
  // this check stops the test before a flood of misleading failures.
  ASSERT_EQ(R.size(), 99u);
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\n\n", "EOF while parsing a value at line 3 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {R"({"enabled":)", "EOF while parsing a value at line 1 column 11"},
      {R"({"enabled")", "EOF while parsing an object at line 1 column 10"},
      {"{\"enabled\":true\n\n  ", "EOF while parsing an object at line 3 column 2"},
      {R"([true,"close",3,5,1000)", "EOF while parsing a list at line 1 column 22"},
      {R"({"mode":"\u"})", "EOF while parsing a string at line 1 column 13"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {R"({"enabled":true,})", "trailing comma at line 1 column 17"},
      {"{\"enabled\":true,\n}", "trailing comma at line 2 column 1"},
      {"[true, ]", "trailing comma at line 1 column 8"},
      {"{" + R + R"(,"sites":[["a",1],]})", "trailing comma at line 1 column 119"},
      {R"({"x":[1,]})", "expected value at line 1 column 9"},
      {R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
      {R"({"enabled" true})", "expected `:` at line 1 column 12"},
      {R"({"enabled":true "mode":"close"})", "expected `,` or `}` at line 1 column 17"},
      {R"({"enabled":falsey})", "expected `,` or `}` at line 1 column 17"},
      {R"([true,"close" 3])", "expected `,` or `]` at line 1 column 15"},
      {R"({enabled:true})", "key must be a string at line 1 column 2"},
      {R"({"mode":"a\qb"})", "invalid escape at line 1 column 12"},
      {R"({"mode":"a\u12G4"})", "invalid escape at line 1 column 16"},
      {R"({"mode":"\ud800"})", "unexpected end of hex escape at line 1 column 16"},
      {R"({"mode":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 21"},
      {R"({"mode":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 15"},
      {R"({"x":"\ud800"})", "missing field `enabled` at line 1 column 14"},
      {R"({"\ud800":1})", "unexpected end of hex escape at line 1 column 9"},
      {"{\"mode\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
      {"{\"mode\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{\"x\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
      {"{\"x\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
      {R"({"pollMs":03})", "invalid number at line 1 column 12"},
      {R"({"pollMs":-})", "invalid number at line 1 column 12"},
      {R"({"pollMs":1.})", "invalid number at line 1 column 13"},
      {R"({"pollMs":.5})", "expected value at line 1 column 11"},
      {R"({"pollMs":1e400})", "number out of range at line 1 column 15"},
      {R"({"pollMs":1e99999999999})", "number out of range at line 1 column 22"},
      {R"({"x":1e400})", "missing field `enabled` at line 1 column 11"},
      {R"({"enabled":nul})", "expected ident at line 1 column 15"},
      {"{\r\n  \"enabled\": tru\r\n}", "expected ident at line 2 column 17"},
      {R"({"mode":"éé","x":nul})", "expected ident at line 1 column 23"},
      {"x", "expected value at line 1 column 1"},
      {"// c\n{" + R + "}", "expected value at line 1 column 1"},
      {"{" + R + "}x", "trailing characters at line 1 column 102"},
      {"{" + R + "}\n,", "trailing characters at line 2 column 1"},
      {"{" + R + "}  \n ", ""},
      {BOM + "{" + R + "}", "expected value at line 1 column 1"},
      {" " + BOM + "{" + R + "}", "expected value at line 1 column 2"},
      {"\f{" + R + "}", "expected value at line 1 column 1"},
      {R"({"enabled":true,"enabled":true})", "duplicate field `enabled` at line 1 column 25"},
      {"{\"enabled\":true,\"pollMs\":1,\n\"pollMs\"\n:2}",
       "duplicate field `pollMs` at line 3 column 0"},
      {R"({"ena\u0062led":true,"enabled":true})", "duplicate field `enabled` at line 1 column 30"},
      {"{" + R + R"(,"focus":null,"focus":null})", "duplicate field `focus` at line 1 column 121"},
      {"{}", "missing field `enabled` at line 1 column 2"},
      {R"({"enabled":true})", "missing field `mode` at line 1 column 16"},
      {"{\n  \"enabled\": true\n}\n", "missing field `mode` at line 3 column 1"},
      {"{" + R + R"(,"cat":{"scale":1,"speed":1,"wander":true}})",
       "missing field `sleepy` at line 1 column 142"},
      {"{" + R + R"(,"sites":[{"url":"a"}]})", "missing field `minutes` at line 1 column 121"},
      {R"({"enabled":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 16"},
      {R"({"enabled":1})", "invalid type: integer `1`, expected a boolean at line 1 column 12"},
      {R"({"enabled":null})", "invalid type: null, expected a boolean at line 1 column 15"},
      {R"({"enabled":[]})", "invalid type: sequence, expected a boolean at line 1 column 11"},
      {R"({"enabled": {}})", "invalid type: map, expected a boolean at line 1 column 12"},
      {R"({"mode":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"pollMs":"3"})", "invalid type: string \"3\", expected u64 at line 1 column 13"},
      {R"({"pollMs":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 12"},
      {R"({"pollMs":2.5})", "invalid type: floating point `2.5`, expected u64 at line 1 column 13"},
      {R"({"pollMs":1e2})", "invalid type: floating point `100.0`, expected u64 at line 1 column 13"},
      {R"({"pollMs":-0})", "invalid type: floating point `-0.0`, expected u64 at line 1 column 12"},
      {R"({"pollMs":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 30"},
      {R"({"pollMs":0.0000001})",
       "invalid type: floating point `1e-7`, expected u64 at line 1 column 19"},
      {R"({"pollMs":"a\nb\"c\\\u0001\u00e9\t\u0000'\u00a0"})",
       R"(invalid type: string "a\nb\"c\\\u{1}é\t\0'\u{a0}", expected u64 at line 1 column 48)"},
      {"{" + R + R"(,"usage":{"days":4294967295}})", ""},
      {"{" + R + R"(,"usage":{"days":4294967296}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 127"},
      {"{" + R + R"(,"cat":["big"]})",
       "invalid type: string \"big\", expected f64 at line 1 column 113"},
      {"{" + R + R"(,"cat":5})",
       "invalid type: integer `5`, expected struct CatSettings at line 1 column 108"},
      {"{" + R + R"(,"sites":{}})", "invalid type: map, expected a sequence at line 1 column 109"},
      {"{" + R + R"(,"sites":[5]})",
       "invalid type: integer `5`, expected struct Focus at line 1 column 111"},
      {"{" + R + R"(,"focus":[]})",
       "invalid length 0, expected struct Focus with 3 elements at line 1 column 111"},
      {"{" + R + R"(,"weatherPlace":"x"})",
       "invalid type: string \"x\", expected struct Place at line 1 column 119"},
      {"null", "invalid type: null, expected struct Config at line 1 column 4"},
      {R"([true,"close",3,5,1000])",
       "invalid length 5, expected struct Config with 16 elements at line 1 column 23"},
      {R"([true,"close",3,5,1000,1500])", ""},
      {R"([true,"close",3,5,1000,1500,[],null,{"scale":1,"speed":1,"wander":true,"sleepy":true},[],{},{},[],{},{},null,1])",
       "trailing characters at line 1 column 110"},
      {R"([true,"close",3,5,1000,1500,[],null,{"scale":1,"speed":1,"wander":true,"sleepy":true},[],{},{},[],{},{},null,])",
       "trailing comma at line 1 column 110"},
      {"{" + R + R"(,"sites":[["a",5,true,1]]})", "trailing characters at line 1 column 123"},
      {"{" + R + R"(,"sites":[["a"]]})",
       "invalid length 1, expected struct Focus with 3 elements at line 1 column 115"},
      {"[1", "invalid type: integer `1`, expected a boolean at line 1 column 2"},
      {R"({"mode":5,"enabled":"x"})", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {"{" + R + R"(,"x":[[[[[[]]]]]]})", ""},
      {"{" + R + R"(,"x":{"k":[1e400,-0,"\u12"]}})", "invalid escape at line 1 column 127"},
      {R"({"x":"\u12)", "EOF while parsing a string at line 1 column 10"},
      {"{" + R + R"(,"sites":null})", "invalid type: null, expected a sequence at line 1 column 113"},
      {"{" + R + R"(,"countdownSeconds":1})", "duplicate field `countdownSeconds` at line 1 column 119"},
  };
  // The number cases turn on how a literal is classed. -1 is an integer outside u64, an invalid
  // value; 2.5, 1e2 and -0 are floating point, an invalid type even when whole.
  // 18446744073709551616 is one above the largest u64 and so becomes floating point too. For a
  // u32, 4294967295 is the last that fits. A wrong number or string is reported after its last
  // byte, a wrong list or object before its opening bracket.
  for (const Case& c : cases) {
    EXPECT_EQ(read_message(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(JsonTextReader, SkippedValuesHaveNoNestingLimit) {
  // 5000 lists inside each other are far beyond the depth that parse_json accepts, yet under an
  // unknown key they must read without error.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  EXPECT_EQ(read_message("{" + R + ",\"x\":" + deep + "}"), "");
}

TEST(JsonTextReader, UntypedValueHasARecursionLimit) {
  // Gives an empty list inside depth - 1 others: nested(2) is "[[]]".
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(json::parse_json(nested(127)).ok());
  // The 128th open bracket is one too many. The leading space takes column 1, so that bracket is
  // at column 129, which shows that the error is raised on opening it and not at the end of the
  // text.
  auto r = json::parse_json(" " + nested(128));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 129");
}

TEST(JsonTextReader, UntypedValueKeepsNumberKindsAndLastDuplicate) {
  // Without a record to fill, a repeated key is no error and the later value wins, so a is 3; the
  // Config reader refuses the same thing as a duplicate field. 18446744073709551616 does not fit
  // 64 bits and is kept as floating point.
  auto r = json::parse_json(R"({"a":1,"b":-2,"c":2.5,"d":-0,"a":3,"e":18446744073709551616})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE((*r)["a"].is_number_unsigned());
  EXPECT_EQ((*r)["a"].get<int>(), 3);
  EXPECT_TRUE((*r)["b"].is_number_integer());
  EXPECT_TRUE((*r)["d"].is_number_float());
  // -0.0 equals 0.0 in a comparison, so the sign bit is tested. An integer could not hold this
  // sign, which is why -0 is kept as floating point.
  EXPECT_TRUE(std::signbit((*r)["d"].get<double>()));
  EXPECT_TRUE((*r)["e"].is_number_float());
  // The untyped reader shares the wording and the counting of positions: the text ends after its
  // fourth byte, so the column is 4.
  EXPECT_EQ(json::parse_json("[1,2").error(), "EOF while parsing a list at line 1 column 4");
}

}  // namespace
}  // namespace purrwick
