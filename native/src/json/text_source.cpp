// The strict text reader. It reads one pass in text order and maps into the record while it
// reads, so the first problem met wins, whether syntax or type; positions are counted in
// bytes from the first byte handed to it.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "json/number.h"
#include "json/source.h"
#include "text/quoted.h"
#include "text/unicode.h"

namespace purrwick::json {

namespace {

// Takes an int so that the -1 which peek() gives at the end of the text can be passed straight in
// and counts as no digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kControlInString =
    "control character (\\u0000-\\u001F) found while parsing a string";

// Whether a decimal number that from_chars found out of range is too large (else too small):
// the decimal exponent of its first non-zero digit decides.
bool too_large(std::string_view lexeme) {
  std::size_t i = 0;
  if (i < lexeme.size() && lexeme[i] == '-') ++i;
  std::int64_t lead = 0;
  bool found = false;
  std::int64_t int_digits = 0;
  while (i < lexeme.size() && is_digit(lexeme[i])) {
    if (!found && lexeme[i] != '0') {
      found = true;
      // Holds minus the number of integer digits before this one until the full count is known.
      // For "123.4e5" it is 0 here, becomes 2 once the three integer digits are counted, and 7
      // with the exponent.
      lead = -int_digits;  // corrected by the count of integer digits below
    }
    ++int_digits;
    ++i;
  }
  if (found) lead += int_digits - 1;
  if (i < lexeme.size() && lexeme[i] == '.') {
    ++i;
    std::int64_t k = 0;
    while (i < lexeme.size() && is_digit(lexeme[i])) {
      if (!found && lexeme[i] != '0') {
        found = true;
        // The first fraction digit has weight -1, hence the k + 1. In "0.00012e3" the 1 is met at
        // k = 3, which gives -4, and the exponent brings it to -1.
        lead = -(k + 1);
      }
      ++k;
      ++i;
    }
  }
  if (i < lexeme.size() && (lexeme[i] == 'e' || lexeme[i] == 'E')) {
    ++i;
    // from_chars accepts a leading '-' but not a '+', so the plus must be stepped over or the
    // exponent would be read as 0. parse_number has already dealt with exponents beyond 31 bits,
    // so the value fits here.
    if (i < lexeme.size() && lexeme[i] == '+') ++i;
    std::int64_t exponent = 0;
    std::from_chars(lexeme.data() + i, lexeme.data() + lexeme.size(), exponent);
    lead += exponent;
  }
  // The sign is enough, because a value that does not fit a double is hundreds of decimal places
  // away from 1 in one direction or the other.
  return lead > 0;
}

}  // namespace

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::kUnsigned:
      return fmt::format("integer `{}`", n.u);
    case Number::Kind::kNegative:
      return fmt::format("integer `{}`", n.i);
    case Number::Kind::kFloat:
      break;
  }
  return fmt::format("floating point `{}`", json_number(n.f));
}

Error TextSource::error_at(std::size_t index, std::string_view message) const {
  const std::string_view before = s_.substr(0, index);
  const std::size_t last_lf = before.rfind('\n');
  const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return fail(fmt::format("{} at line {} column {}", message, line, index - line_start));
}

// For a byte that was looked at but not consumed: the position is the one err() would give after
// consuming it. At the end of the text there is no such byte, so the index is capped at the size.
Error TextSource::peek_err(std::string_view message) const {
  return error_at(std::min(s_.size(), i_ + 1), message);
}

Error TextSource::fail_here(std::string message) { return err(message); }

// No position is added yet. The flag tells end() to add one when it closes the innermost open
// record, so the returned error has to reach end() as its `inner`.
Error TextSource::fail_deferred(std::string message) {
  deferred_ = true;
  return fail(std::move(message));
}

int TextSource::peek_ws() {
  while (i_ < s_.size()) {
    const char c = s_[i_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
    ++i_;
  }
  return peek();
}

// Matches the rest of a literal whose first letter the caller has consumed. A wrong byte is
// consumed before it is reported, so "nuxl" fails at column 3. What follows the literal is not
// looked at here; the next structural check meets it.
Status TextSource::ident(std::string_view rest) {
  for (char expected : rest) {
    if (i_ >= s_.size()) return err("EOF while parsing a value");
    if (s_[i_++] != expected) return err("expected ident");
  }
  return {};
}

Result<double> TextSource::float_of(std::size_t start, bool positive) {
  // The text between `start` and i_ includes any '-', so from_chars applies the sign itself.
  // `positive` matters only for the zero returned on underflow.
  const std::string_view lexeme = s_.substr(start, i_ - start);
  double value = 0;
  const auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  // from_chars reports overflow and underflow with the same code and leaves `value` untouched, so
  // the text has to tell them apart: "1e400" is an error, while "1e-400" becomes zero with its
  // sign kept.
  if (r.ec == std::errc::result_out_of_range) {
    if (too_large(lexeme)) return err("number out of range");
    return positive ? 0.0 : -0.0;
  }
  return value;
}

// Reads the rest of a number whose first byte (after any '-') is at i_; `start` is where
// its text begins.
Result<Number> TextSource::parse_number(bool positive, std::size_t start) {
  const int first = peek();
  if (first < 0) return err("EOF while parsing a value");
  ++i_;
  std::uint64_t significand = 0;
  bool overflowed = false;
  if (first == '0') {
    // A zero must be the whole integer part, so "01" is refused at column 2.
    if (is_digit(peek())) return peek_err("invalid number");
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // Tests before multiplying, so the product cannot wrap. With 1844674407370955161 read so
      // far, a next digit of 5 gives exactly the 64-bit maximum and passes, while 6 sets the flag.
      // Later digits are still consumed, because float_of reads the number again from its text.
      if (!overflowed && (significand > (kMax - digit) / 10)) overflowed = true;
      if (!overflowed) significand = significand * 10 + digit;
      ++i_;
    }
  } else {
    return err("invalid number");
  }
  // Remembers whether any digit before the exponent is non-zero. The branch for huge exponents
  // needs it, since zero stays zero whatever the exponent.
  bool nonzero = significand != 0 || overflowed;
  bool is_float = overflowed;
  if (peek() == '.') {
    ++i_;
    bool any = false;
    while (is_digit(peek())) {
      if (s_[i_] != '0') nonzero = true;
      any = true;
      ++i_;
    }
    if (!any) {
      return peek() >= 0 ? peek_err("invalid number") : peek_err("EOF while parsing a value");
    }
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++i_;
    bool positive_exp = true;
    if (peek() == '+') {
      ++i_;
    } else if (peek() == '-') {
      ++i_;
      positive_exp = false;
    }
    const int c = peek();
    if (c < 0) return err("EOF while parsing a value");
    // Consumed before it is checked, so that err() counts the bad byte in the column.
    ++i_;
    if (!is_digit(c)) return err("invalid number");
    std::int32_t exponent = c - '0';
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    while (is_digit(peek())) {
      const int digit = peek() - '0';
      ++i_;
      // The same test before multiplying as for the integer part: 2147483647 still fits and
      // 2147483648 does not. "1e2147483648" is then an error, while "0e2147483648" and
      // "1e-2147483648" both give zero.
      if (exponent > (kMax - digit) / 10) {
        // An exponent beyond 31 bits: out of range unless the value is zero anyway.
        if (nonzero && positive_exp) return err("number out of range");
        while (is_digit(peek())) ++i_;
        Number zero{Number::Kind::kFloat};
        zero.f = positive ? 0.0 : -0.0;
        return zero;
      }
      exponent = exponent * 10 + digit;
    }
  }
  Number n;
  if (!is_float) {
    if (positive) {
      n.kind = Number::Kind::kUnsigned;
      n.u = significand;
      return n;
    }
    // Zero is left out so that "-0" falls through to floating point and keeps its sign. The upper
    // bound is 2^63 itself, because -9223372036854775808 is still a valid int64.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      n.kind = Number::Kind::kNegative;
      // Negates in unsigned arithmetic, which also works for 2^63, whose positive form has no
      // int64. A significand of 5 becomes 2^64 - 5, which reads as -5.
      n.i = static_cast<std::int64_t>(~significand + 1);
      return n;
    }
  }
  // Reached by numbers with a fraction or exponent, by "-0", and by integers outside the 64-bit
  // ranges. The significand is dropped and the value comes from the text, so no digits are lost to
  // the overflow check.
  auto f = float_of(start, positive);
  if (!f) return fail(f.error());
  n.kind = Number::Kind::kFloat;
  n.f = *f;
  return n;
}

Result<std::uint16_t> TextSource::hex4() {
  // i_ is at most the size, so the subtraction cannot wrap. On a short text i_ moves to the end
  // first, which places the error there and not at the first hex digit.
  if (s_.size() - i_ < 4) {
    i_ = s_.size();
    return err("EOF while parsing a string");
  }
  // All four digits are consumed before they are checked, so a bad one is reported at the position
  // after the whole group. "00e9" builds up as 0, 0, 14, then 14 * 16 + 9 = 233.
  i_ += 4;
  std::uint16_t value = 0;
  for (std::size_t k = i_ - 4; k < i_; ++k) {
    const int h = hex_value(s_[k]);
    if (h < 0) return err("invalid escape");
    value = static_cast<std::uint16_t>(value * 16 + h);
  }
  return value;
}

// Called with i_ just after the backslash. Appends the decoded character to `out` and leaves i_
// after the escape, where parse_str starts its next raw run.
Status TextSource::parse_escape(std::string& out) {
  if (i_ >= s_.size()) return err("EOF while parsing a string");
  const char c = s_[i_++];
  switch (c) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default: return err("invalid escape");
  }
  auto first = hex4();
  if (!first) return fail(first.error());
  const std::uint16_t n1 = *first;
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) return err("lone leading surrogate in hex escape");
  // Outside the surrogate range a single code unit is the code point itself.
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, n1);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (char expected : {'\\', 'u'}) {
    if (i_ >= s_.size()) return err("EOF while parsing a string");
    if (s_[i_++] != expected) return err("unexpected end of hex escape");
  }
  auto second = hex4();
  if (!second) return fail(second.error());
  const std::uint16_t n2 = *second;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return err("lone leading surrogate in hex escape");
  append_utf8(out, 0x10000 + ((static_cast<char32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)));
  return {};
}

void TextSource::skip_to_special() {
  while (i_ < s_.size()) {
    // The cast is needed where char is signed: bytes of a multi-byte character would otherwise be
    // negative and be taken for control characters.
    const auto c = static_cast<unsigned char>(s_[i_]);
    if (c == '"' || c == '\\' || c < 0x20) break;
    ++i_;
  }
}

// After the opening quote.
Result<std::string> TextSource::parse_str() {
  std::string out;
  std::size_t start = i_;
  while (true) {
    skip_to_special();
    if (i_ == s_.size()) return err("EOF while parsing a string");
    const std::string_view raw = s_.substr(start, i_ - start);
    // Each raw run is checked on its own. A run ends at an ASCII byte, which cannot be part of a
    // multi-byte sequence, so a valid character is not split between two runs.
    if (!is_valid_utf8(raw)) return err("invalid unicode code point");
    out.append(raw);
    // The byte that ended the run is consumed first, so an error about a control character is
    // placed just after it.
    const char c = s_[i_++];
    if (c == '"') return out;
    if (c != '\\') return err(kControlInString);
    if (auto st = parse_escape(out); !st) return fail(st.error());
    start = i_;
  }
}

// A skipped string: escapes are checked lightly, and a control character is not counted.
Status TextSource::ignore_str() {
  while (true) {
    skip_to_special();
    if (i_ == s_.size()) return err("EOF while parsing a string");
    const char c = s_[i_];
    if (c == '"') {
      ++i_;
      return {};
    }
    if (c != '\\') return err(kControlInString);
    ++i_;
    if (i_ >= s_.size()) return err("EOF while parsing a string");
    switch (s_[i_++]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        break;
      case 'u':
        // Only the four hex digits are checked. Surrogates are not paired, and raw bytes are not
        // tested as UTF-8, since no string is built from skipped text.
        if (auto h = hex4(); !h) return fail(h.error());
        break;
      default:
        return err("invalid escape");
    }
  }
}

// A skipped number from its first digit: syntax only, no range.
Status TextSource::ignore_number() {
  const int first = peek();
  if (first < 0) return err("invalid number");
  ++i_;
  // The grammar matches parse_number, but a number such as "1e999" passes here because no value is
  // computed.
  if (first == '0') {
    if (is_digit(peek())) return peek_err("invalid number");
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek())) ++i_;
  } else {
    return err("invalid number");
  }
  if (peek() == '.') {
    ++i_;
    bool any = false;
    while (is_digit(peek())) {
      ++i_;
      any = true;
    }
    if (!any) return peek_err("invalid number");
  }
  if (peek() == 'e' || peek() == 'E') {
    ++i_;
    if (peek() == '+' || peek() == '-') ++i_;
    const int c = peek();
    if (!is_digit(c)) {
      // Counts the offending byte in the column. At the end of the text there is none to count.
      if (c >= 0) ++i_;
      return err("invalid number");
    }
    ++i_;
    while (is_digit(peek())) ++i_;
  }
  return {};
}

// Expects i_ on the value's first byte, with white space already skipped. A scalar is read in full
// so the message can show it and the position falls after it: read_bool on "12" reports integer
// `12` at column 2. If the value is itself malformed, its syntax error is returned instead.
Error TextSource::invalid_type(std::string_view expected) {
  std::string found;
  const int c = peek();
  switch (c) {
    case 'n':
      ++i_;
      if (auto st = ident("ull"); !st) return fail(st.error());
      found = "null";
      break;
    case 't':
      ++i_;
      if (auto st = ident("rue"); !st) return fail(st.error());
      found = "boolean `true`";
      break;
    case 'f':
      ++i_;
      if (auto st = ident("alse"); !st) return fail(st.error());
      found = "boolean `false`";
      break;
    case '"': {
      ++i_;
      auto s = parse_str();
      if (!s) return fail(s.error());
      found = "string " + quote_start(*s);
      break;
    }
    // Lists and objects are named without being read, so i_ stays on the opening bracket and the
    // position is the one just before it.
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default: {
      if (c != '-' && !is_digit(c)) return peek_err("expected value");
      const std::size_t start = i_;
      if (c == '-') ++i_;
      auto n = parse_number(c != '-', start);
      if (!n) return fail(n.error());
      found = describe_number(*n);
    }
  }
  return err(fmt::format("invalid type: {}, expected {}", found, expected));
}

Result<bool> TextSource::read_bool() {
  const int c = peek_ws();
  if (c < 0) return peek_err("EOF while parsing a value");
  if (c == 't' || c == 'f') {
    ++i_;
    if (auto st = ident(c == 't' ? "rue" : "alse"); !st) return fail(st.error());
    return c == 't';
  }
  return invalid_type("a boolean");
}

Result<std::string> TextSource::read_string() {
  const int c = peek_ws();
  if (c < 0) return peek_err("EOF while parsing a value");
  if (c == '"') {
    ++i_;
    return parse_str();
  }
  return invalid_type("a string");
}

Result<Number> TextSource::read_number(std::string_view expected) {
  const int c = peek_ws();
  if (c < 0) return peek_err("EOF while parsing a value");
  // Taken before the '-' is consumed, because float_of needs the sign in the text.
  const std::size_t start = i_;
  if (c == '-') {
    ++i_;
    return parse_number(false, start);
  }
  if (is_digit(c)) return parse_number(true, start);
  return invalid_type(expected);
}

Result<bool> TextSource::read_null() {
  // White space is consumed even when the answer is false. The end of the text also gives false,
  // which leaves the next read to report it. No other JSON value begins with 'n', so from here on
  // a mismatch is a syntax error.
  if (peek_ws() != 'n') return false;
  ++i_;
  if (auto st = ident("ull"); !st) return fail(st.error());
  return true;
}

Status TextSource::skip() {
  // The open brackets are kept in this vector and not on the call stack, so skipping does not
  // recurse and does not draw on remaining_depth_. Each pass of the main loop reads one scalar or
  // one opening bracket. In [1,{"a":2}] the '[' moves into `outer` when '{' opens; after the 2,
  // the inner loop closes '}' and then ']' in a single pass and returns.
  std::vector<char> outer;  // frames around the enclosing one
  std::optional<char> enclosing;
  while (true) {
    const int c = peek_ws();
    if (c < 0) return peek_err("EOF while parsing a value");
    std::optional<char> opened;
    switch (c) {
      case 'n':
      case 't':
      case 'f':
        ++i_;
        if (auto st = ident(c == 'n' ? "ull" : c == 't' ? "rue" : "alse"); !st) return st;
        break;
      case '-':
        ++i_;
        if (auto st = ignore_number(); !st) return st;
        break;
      case '"':
        ++i_;
        if (auto st = ignore_str(); !st) return st;
        break;
      case '[':
      case '{':
        // The enclosing bracket moves out one level, since the new one becomes the innermost.
        if (enclosing) outer.push_back(*enclosing);
        enclosing.reset();
        ++i_;
        opened = static_cast<char>(c);
        break;
      default:
        if (!is_digit(c)) return peek_err("expected value");
        if (auto st = ignore_number(); !st) return st;
    }
    bool accept_comma;
    char frame;
    if (opened) {
      // Nothing has been read in the new frame, so it may close at once but a comma cannot come
      // first. In "[,1]" the comma is left for the next pass, which reports "expected value".
      accept_comma = false;
      frame = *opened;
    } else if (enclosing) {
      accept_comma = true;
      frame = *enclosing;
      enclosing.reset();
    } else if (!outer.empty()) {
      accept_comma = true;
      frame = outer.back();
      outer.pop_back();
    } else {
      return {};
    }
    // Close every frame that ends here; stop at a comma or at the first value of a new frame.
    while (true) {
      const int q = peek_ws();
      // The comma is consumed without looking at what follows. A closing bracket after it is
      // refused by the next step: "[1,]" fails with "expected value" and {"a":1,} with "key must
      // be a string".
      if (q == ',' && accept_comma) {
        ++i_;
        break;
      }
      if ((q == ']' && frame == '[') || (q == '}' && frame == '{')) {
        ++i_;
        // The outermost bracket has closed, so the value is complete and i_ stands just after it.
        if (outer.empty()) return {};
        frame = outer.back();
        outer.pop_back();
        accept_comma = true;
        continue;
      }
      if (q < 0) {
        return peek_err(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      }
      if (accept_comma) {
        return peek_err(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      }
      break;
    }
    // In an object the key and colon are consumed here, so the main loop starts each pass on a
    // value.
    if (frame == '{') {
      const int q = peek_ws();
      if (q < 0) return peek_err("EOF while parsing an object");
      if (q != '"') return peek_err("key must be a string");
      ++i_;
      if (auto st = ignore_str(); !st) return st;
      const int colon = peek_ws();
      if (colon < 0) return peek_err("EOF while parsing an object");
      if (colon != ':') return peek_err("expected `:`");
      ++i_;
    }
    enclosing = frame;
  }
}

Status TextSource::enter(Shape shape) {
  // The counter starts at 128 and is lowered before the test, so 127 levels can be open and the
  // 128th fails. On success end() gives the level back, so each successful call must be matched by
  // one end().
  if (--remaining_depth_ == 0) return peek_err("recursion limit exceeded");
  ++i_;
  frames_.push_back(Frame{shape});
  return {};
}

Result<Shape> TextSource::begin(std::string_view expected, bool accept_object) {
  const int c = peek_ws();
  if (c < 0) return peek_err("EOF while parsing a value");
  // With `accept_object` false, a '{' goes on to invalid_type and is named as a map.
  if (c == '[' || (c == '{' && accept_object)) {
    const Shape shape = c == '[' ? Shape::kArray : Shape::kObject;
    if (auto st = enter(shape); !st) return fail(st.error());
    return shape;
  }
  return invalid_type(expected);
}

Result<std::optional<std::string>> TextSource::next_key() {
  Frame& frame = frames_.back();
  const int c = peek_ws();
  if (c < 0) return peek_err("EOF while parsing an object");
  // The '}' is left unread for end(), which needs it to close the record.
  if (c == '}') return std::optional<std::string>{};
  if (frame.first) {
    frame.first = false;
    if (c != '"') return peek_err("key must be a string");
  } else if (c == ',') {
    ++i_;
    const int q = peek_ws();
    // Checked here because the comma is already consumed; otherwise the brace would be reported as
    // a key that is not a string.
    if (q == '}') return peek_err("trailing comma");
    if (q < 0) return peek_err("EOF while parsing a value");
    if (q != '"') return peek_err("key must be a string");
  } else {
    return peek_err("expected `,` or `}`");
  }
  ++i_;
  auto key = parse_str();
  if (!key) return fail(key.error());
  return std::optional<std::string>(std::move(*key));
}

Status TextSource::begin_member_value() {
  const int c = peek_ws();
  if (c < 0) return peek_err("EOF while parsing an object");
  if (c != ':') return peek_err("expected `:`");
  ++i_;
  return {};
}

Result<bool> TextSource::next_element() {
  Frame& frame = frames_.back();
  const int c = peek_ws();
  if (c < 0) return peek_err("EOF while parsing a list");
  // The ']' stays unread for end_seq(), just as next_key() leaves the '}' of an object.
  if (c == ']') return false;
  if (frame.first) {
    frame.first = false;
    return true;
  }
  if (c != ',') return peek_err("expected `,` or `]`");
  ++i_;
  const int q = peek_ws();
  if (q == ']') return peek_err("trailing comma");
  if (q < 0) return peek_err("EOF while parsing a value");
  return true;
}

Status TextSource::end_seq() {
  const int c = peek_ws();
  if (c == ']') {
    ++i_;
    return {};
  }
  // Reached when the caller stopped before the list ended. If two elements of [1,2,3] were read,
  // the comma is consumed, the 3 is seen, and the result is "trailing characters".
  if (c == ',') {
    ++i_;
    return peek_ws() == ']' ? peek_err("trailing comma") : peek_err("trailing characters");
  }
  if (c < 0) return peek_err("EOF while parsing a list");
  return peek_err("trailing characters");
}

Status TextSource::end_map() {
  const int c = peek_ws();
  if (c == '}') {
    ++i_;
    return {};
  }
  if (c == ',') return peek_err("trailing comma");
  if (c < 0) return peek_err("EOF while parsing an object");
  return peek_err("trailing characters");
}

Status TextSource::end(Status inner) {
  const Shape shape = frames_.back().shape;
  frames_.pop_back();
  ++remaining_depth_;
  // The closing bracket is read even when `inner` failed, so that i_ can move past it before a
  // deferred error gets its position. For {"a":1} with a required field absent, that is column 7.
  // An error from the closing itself is returned only if `inner` succeeded.
  Status closing = shape == Shape::kArray ? end_seq() : end_map();
  if (!inner) {
    // Clearing the flag lets the error pass through the end() of outer records unchanged, without
    // a second position. An `inner` error that was not deferred already has its position and is
    // returned as it is.
    if (deferred_) {
      // An error about this record as a whole: it is placed where the record ends.
      deferred_ = false;
      return err(inner.error());
    }
    return inner;
  }
  return closing;
}

Status TextSource::finish() {
  if (peek_ws() >= 0) return peek_err("trailing characters");
  return {};
}

Result<nlohmann::json> TextSource::read_any() {
  // Calls itself for nested values; enter() limits the depth.
  const int c = peek_ws();
  if (c < 0) return peek_err("EOF while parsing a value");
  switch (c) {
    case 'n':
      ++i_;
      if (auto st = ident("ull"); !st) return fail(st.error());
      return nlohmann::json(nullptr);
    case 't':
    case 'f':
      ++i_;
      if (auto st = ident(c == 't' ? "rue" : "alse"); !st) return fail(st.error());
      return nlohmann::json(c == 't');
    case '"': {
      ++i_;
      auto s = parse_str();
      if (!s) return fail(s.error());
      return nlohmann::json(std::move(*s));
    }
    case '[':
    case '{': {
      const bool is_array = c == '[';
      if (auto st = enter(is_array ? Shape::kArray : Shape::kObject); !st) return fail(st.error());
      nlohmann::json holder = is_array ? nlohmann::json::array() : nlohmann::json::object();
      Status inner;
      // The loop is left by break and not by return, so that end() runs on every path and removes
      // the frame pushed by enter(). A normal end leaves `inner` successful.
      while (inner) {
        std::string key;
        if (is_array) {
          auto more = next_element();
          if (!more) inner = fail(more.error());
          if (!more || !*more) break;
        } else {
          auto next = next_key();
          if (!next) inner = fail(next.error());
          if (!next || !*next) break;
          key = std::move(**next);
          if (repeats_) {
            // enter() has already pushed this object's frame, so a size of 1 means the outermost
            // object. Its own repeated keys are not noted, only those deeper down:
            // {"a":{"x":1,"x":2},"a":3} gives the single entry a, x. If the outermost value is an
            // array, member_ stays empty.
            if (frames_.size() == 1) {
              member_ = key;
            } else if (holder.contains(key)) {
              // The key is noted before its value is read, which keeps the entries in text order.
              // A key that occurs three times in one object is noted twice.
              repeats_->push_back(RepeatedKey{member_, key});
            }
          }
          if (inner = begin_member_value(); !inner) break;
        }
        auto element = read_any();
        if (!element) {
          inner = fail(element.error());
        } else if (is_array) {
          holder.push_back(std::move(*element));
        } else {
          holder[key] = std::move(*element);  // a repeated key keeps the last value
        }
      }
      if (auto st = end(std::move(inner)); !st) return fail(st.error());
      return holder;
    }
    default:
      break;
  }
  if (c != '-' && !is_digit(c)) return peek_err("expected value");
  const std::size_t start = i_;
  if (c == '-') ++i_;
  auto n = parse_number(c != '-', start);
  if (!n) return fail(n.error());
  switch (n->kind) {
    // The kind decides which number type the held value gets, so unsigned, negative and
    // floating-point numbers stay distinct in it.
    case Number::Kind::kUnsigned:
      return nlohmann::json(n->u);
    case Number::Kind::kNegative:
      return nlohmann::json(n->i);
    case Number::Kind::kFloat:
      break;
  }
  return nlohmann::json(n->f);
}

Result<nlohmann::json> parse_json(std::string_view text,
                                  std::vector<TextSource::RepeatedKey>* repeats) {
  TextSource source(text);
  // A null pointer turns the noting off. Entries are added as keys are read, so the vector may
  // have gained some even when parsing fails later.
  source.note_repeats(repeats);
  auto value = source.read_any();
  if (!value) return fail(value.error());
  // read_any() stops right after one value, so this is what refuses a second one: "1 2" fails with
  // "trailing characters" at column 3.
  if (auto st = source.finish(); !st) return fail(st.error());
  return value;
}

}  // namespace purrwick::json
