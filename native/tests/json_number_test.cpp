// The written (JSON) and notice forms of floating-point numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/number.h"

namespace purrwick::json {
namespace {

// Spells out long runs so they can be checked by count: 1.5e300 is 15 and 299 zeros, since one of
// its 300 places is taken by the 5.
std::string zeros(int n) { return std::string(static_cast<std::size_t>(n), '0'); }

TEST(NumberForms, WrittenAndNotice) {
  const double inf = std::numeric_limits<double>::infinity();
  // The written form turns to an exponent below 0.00001 and from 1e16 on; the notice form spells
  // out every finite number. JSON has no NaN or infinity, so those are written as null. They also
  // part on ties: 1658206780088562.25 lies midway between .2 and .3, and both read back as the
  // same double; the written form takes the even digit, the notice form goes away from zero, also
  // for negative numbers.
  struct Case {
    double value;
    std::string written, notice;
  } cases[] = {
      {0.0, "0.0", "0"},
      {-0.0, "-0.0", "-0"},
      {4, "4.0", "4"},
      {0.25, "0.25", "0.25"},
      {51.5074, "51.5074", "51.5074"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "0.00001", "0.00001"},
      {0.000009, "9e-6", "0.000009"},
      {1e-7, "1e-7", "0.0000001"},
      {-1.5e-10, "-1.5e-10", "-0.00000000015"},
      {1e15, "1000000000000000.0", "1000000000000000"},
      {9999999999999998, "9999999999999998.0", "9999999999999998"},
      {1e16, "1e16", "10000000000000000"},
      {1.5e16, "1.5e16", "15000000000000000"},
      {123456789012345680.0, "1.2345678901234568e17", "123456789012345680"},
      {1.2e41, "1.2e41", "12" + zeros(40)},
      {1.5e300, "1.5e300", "15" + zeros(299)},
      {1.7976931348623157e308, "1.7976931348623157e308", "17976931348623157" + zeros(292)},
      {5e-324, "5e-324", "0." + zeros(323) + "5"},
      {1658206780088562.25, "1658206780088562.2", "1658206780088562.3"},
      {233115890514796.125, "233115890514796.12", "233115890514796.13"},
      {-233115890514796.125, "-233115890514796.12", "-233115890514796.13"},
      {std::nan(""), "null", "NaN"},
      {inf, "null", "inf"},
      {-inf, "null", "-inf"},
  };
  for (const Case& c : cases) {
    // The written form is added to the message to name the case; the three null cases share it and
    // are told apart by the values printed.
    EXPECT_EQ(json_number(c.value), c.written) << c.written;
    EXPECT_EQ(notice_number(c.value), c.notice) << c.written;
  }
}

}  // namespace
}  // namespace purrwick::json
