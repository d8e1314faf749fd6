/*
 * Writes doubles as text in a JSON form and a notice form. Both split off the sign, get the
 * shortest digits and decimal exponent of the magnitude, and lay them out; the notice form adjusts
 * the digits for ties in between. Zero and non-finite values are answered before that, since the
 * digit helpers expect a finite, non-zero magnitude.
 */
#include "json/number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

namespace purrwick::json {

namespace {

// The shortest round-trip digits of a finite, non-zero |value| and the decimal exponent of the
// first digit: value = 0.d1d2d3... * 10^(exponent + 1).
struct Digits {
  std::string digits;
  int exponent = 0;
};

// Without a precision, to_chars gives the shortest round-trip form: 125 comes out as "1.25e+02",
// which becomes digits "125" and exponent 2.
Digits shortest_digits(double magnitude) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  Digits d;
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  d.exponent = std::stoi(std::string(text.substr(e + 1)));
  return d;
}

// When the exact value lies exactly halfway between the shortest digits and their neighbour,
// the neighbour of larger magnitude.
void round_ties_up(double magnitude, Digits& d) {
  const int n = static_cast<int>(d.digits.size());
  // A double's exact decimal expansion has at most 767 significant digits.
  std::vector<char> exact(900);
  std::snprintf(exact.data(), exact.size(), "%.800e", magnitude);
  std::string all;
  for (const char* p = exact.data(); *p && *p != 'e'; ++p) {
    if (*p != '.') all += *p;
  }
  // A tie needs a 5 right after the kept digits and nothing but zeros beyond it.
  // 1125899906842624.25 is one: endings .2 and .3 are equally near and both read back, so the .2
  // becomes .3.
  if (static_cast<int>(all.size()) <= n || all[n] != '5') return;
  for (std::size_t i = static_cast<std::size_t>(n) + 1; i < all.size(); ++i) {
    if (all[i] != '0') return;
  }
  std::string truncated = all.substr(0, static_cast<std::size_t>(n));
  const int exact_exponent = std::stoi(std::string(std::strchr(exact.data(), 'e') + 1));
  if (truncated != d.digits || exact_exponent != d.exponent) return;  // already rounded up
  // Add one unit in the last place.
  int i = n - 1;
  // The carry runs left through nines: "199" becomes "200", then "2" once trailing zeros go. With
  // nothing but nines, "99" and exponent 1 become "10" and exponent 2.
  while (i >= 0 && truncated[static_cast<std::size_t>(i)] == '9') {
    truncated[static_cast<std::size_t>(i)] = '0';
    --i;
  }
  int exponent = d.exponent;
  if (i < 0) {
    truncated.insert(truncated.begin(), '1');
    truncated.pop_back();
    ++exponent;
  } else {
    ++truncated[static_cast<std::size_t>(i)];
  }
  while (truncated.size() > 1 && truncated.back() == '0') truncated.pop_back();
  // Keep the neighbour only when it reads back to the same value.
  const std::string check = truncated + "e" + std::to_string(exponent - static_cast<int>(truncated.size()) + 1);
  double back = 0;
  const auto r = std::from_chars(check.data(), check.data() + check.size(), back);
  if (r.ec == std::errc() && back == magnitude) {
    d.digits = truncated;
    d.exponent = exponent;
  }
}

void append_positional(std::string& out, const Digits& d, bool point_zero) {
  const int n = static_cast<int>(d.digits.size());
  // Digits "125" give "0.0125" for exponent -2, "12500" for 4 and "1.25" for 0.
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (d.exponent >= n - 1) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent - (n - 1)), '0');
    if (point_zero) out += ".0";
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.exponent + 1));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
  }
}

}  // namespace

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // signbit also catches negative zero, which a comparison with 0 would miss, so it is written as
  // "-0.0".
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  if (magnitude == 0) {
    out += "0.0";
    return;
  }
  const Digits d = shortest_digits(magnitude);
  // The lower bound still admits 0.00001; the upper one sends 1e16 to the exponent form.
  if (d.exponent >= -5 && d.exponent < 16) {
    append_positional(out, d, true);
    return;
  }
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += 'e';
  out += std::to_string(d.exponent);
}

std::string json_number(double value) {
  std::string out;
  append_json_number(out, value);
  return out;
}

std::string notice_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string out;
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  if (magnitude == 0) return out + "0";
  Digits d = shortest_digits(magnitude);
  round_ties_up(magnitude, d);
  // With no exponent form the text can grow long: 1e300 is a 1 and 300 zeros.
  append_positional(out, d, false);
  return out;
}

}  // namespace purrwick::json
