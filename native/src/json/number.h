// The two forms in which the program writes floating-point numbers.
//
// Usage:
//   json_number(1.0)     == "1.0"     (every JSON form: config.json, replies, payloads)
//   json_number(1e-7)    == "1e-7"
//   json_number(NAN)     == "null"
//   notice_number(4.0)   == "4"       (numbers inside repair notices)
//   notice_number(1e-7)  == "0.0000001"
//
// Both use the shortest digits that read back to the same double. The JSON form breaks an
// exact tie towards the even digit, writes 1e-5 <= |v| < 1e16 positionally with ".0" on whole
// values and uses an exponent without "+" or leading zeros elsewhere. The notice form breaks a
// tie towards the larger magnitude, is always positional, has no ".0", and writes NaN, inf,
// -inf.
#pragma once

#include <string>

namespace purrwick::json {

std::string json_number(double value);
void append_json_number(std::string& out, double value);

std::string notice_number(double value);

}  // namespace purrwick::json
