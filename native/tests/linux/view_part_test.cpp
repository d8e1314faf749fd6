// "set_view"'s arguments as the overlay's page sends them, read as a record.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "linux/host/overlay/view_part.h"

namespace purrwick::linux_platform {
namespace {

TEST(ViewPart, TakesAnObjectOfFiveWholeNumbersUpToTheTagLimit) {
  // An empty part means the arguments must be refused. A ViewPart lists tag, x, y, width and
  // height in that order, whatever the order of the JSON keys.
  struct Case {
    std::string args;
    std::optional<ViewPart> part;
  };
  // 16777215 (0xffffff) is the largest tag taken and 16777216 the first refused. 4294967296 is
  // 2^32, which would wrap to 0 if cut to 32 bits. 1.0 is refused although its value is whole, and
  // so is a repeated key. Unknown keys and surrounding whitespace are accepted, but not text after
  // the object.
  const Case cases[] = {
      {R"({"tag":7,"x":10,"y":20,"width":300,"height":200})", ViewPart{7, 10, 20, 300, 200}},
      {R"({"height":2,"width":1,"y":0,"x":0,"tag":1,"extra":[1,{"a":null}]})",
       ViewPart{1, 0, 0, 1, 2}},
      {R"({"tag":16777215,"x":16777215,"y":0,"width":1,"height":1})",
       ViewPart{0xffffff, 0xffffff, 0, 1, 1}},
      // Whether a part of size 0 or tag 0 fits is the painter's to say.
      {R"({"tag":0,"x":0,"y":0,"width":0,"height":0})", ViewPart{}},
      {R"({"tag":16777216,"x":0,"y":0,"width":1,"height":1})", std::nullopt},
      {R"({"tag":1,"x":0,"y":0,"width":1,"height":4294967296})", std::nullopt},
      {R"({"tag":1,"x":-1,"y":0,"width":1,"height":1})", std::nullopt},
      {R"({"tag":1,"x":0.5,"y":0,"width":1,"height":1})", std::nullopt},
      {R"({"tag":1,"x":1.0,"y":0,"width":1,"height":1})", std::nullopt},
      {R"({"tag":"1","x":0,"y":0,"width":1,"height":1})", std::nullopt},
      {R"({"tag":1,"x":0,"y":0,"width":1})", std::nullopt},
      {R"({"tag":1,"tag":2,"x":0,"y":0,"width":1,"height":1})", std::nullopt},
      {R"([1,0,0,1,1])", std::nullopt},
      {R"(null)", std::nullopt},
      {R"({"tag":1,"x":0,"y":0,"width":1,"height":1)", std::nullopt},
      {R"({"tag":1,"x":0,"y":0,"width":1,"height":1} 2)", std::nullopt},
      {" \n{\"tag\":1,\"x\":0,\"y\":0,\"width\":1,\"height\":1}\n", ViewPart{1, 0, 0, 1, 1}},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Adds the arguments to a failure's message, since all cases share one check.
    SCOPED_TRACE(c.args);
    EXPECT_EQ(view_part_of(c.args), c.part);
  }
}

}  // namespace
}  // namespace purrwick::linux_platform
