/*
 * Character counting, trimming, cutting and quoting walk the text through next_char, a thin
 * wrapper over the decoder sequence_at; validation and repair call that decoder directly because
 * they need its valid flag. Each decoding step moves at least one byte, so these loops end on any
 * input. ICU supplies the character properties and the full lower-casing. No state is kept between
 * calls.
 */
#include "text/unicode.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

namespace purrwick {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid sequence starting at `pos`, or the length of the maximal invalid subpart
// (at least 1) with `valid` false.
std::size_t sequence_at(std::string_view s, std::size_t pos, bool& valid, char32_t& cp) {
  // Reads without a bounds check: the caller must keep pos below the size.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  valid = false;
  cp = kReplacement;
  if (b0 < 0x80) {
    valid = true;
    cp = b0;
    return 1;
  }
  std::size_t need = 0;
  // These bounds apply to the second byte. E0 and F0 raise the lower one to refuse overlong forms,
  // ED lowers the upper one to refuse surrogates, and F4 to refuse values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or F5 and above cannot start a sequence, so it is bad on
    // its own.
    return 1;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= s.size()) return i;
    const auto b = static_cast<unsigned char>(s[pos + i]);
    // The offending byte is not counted, so it is decoded afresh: E2 82 41 gives a bad part of
    // length 2, then "A".
    if (b < lo || b > hi) return i;
    lo = 0x80;
    hi = 0xBF;
    // Six more bits per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  valid = true;
  cp = value;
  return i;
}

}  // namespace

// Needs pos below the text's size, which the loops here test before each call.
char32_t next_char(std::string_view text, std::size_t& pos) {
  bool valid;
  char32_t cp;
  pos += sequence_at(text, pos, valid, cp);
  return cp;
}

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_question_mark(char32_t c) {
  switch (c) {
    case U'?':
    case U'\u037E':
    case U'\u055E':
    case U'\u061F':
    case U'\u1367':
    case U'\u1945':
    case U'\u2047':
    case U'\u2048':
    case U'\u2049':
    case U'\u2E2E':
    case U'\uA60F':
    case U'\uA6F7':
    case U'\uFE16':
    case U'\uFE56':
    case U'\uFF1F':
    case U'\U00011143':
      return true;
    default:
      return false;
  }
}

std::string_view strip_question_marks(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (!is_question_mark(next_char(text, pos))) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_char(text, next))) break;
    begin = next;
  }
  // Scan forward once more to find the end of the last non-white character.
  std::size_t end = begin;
  // In an all-white text nothing moves end, so the result is empty.
  for (std::size_t pos = begin; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    if (!is_white_space(c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) next_char(text, pos);
  return count;
}

bool truncate_chars(std::string& text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t kept = 0; kept < n && pos < text.size(); ++kept) next_char(text, pos);
  // Reaching the end means the text had n characters or fewer and stays untouched.
  if (pos >= text.size()) return false;
  text.resize(pos);
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters are all 0x80 or above, so they never match here.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string to_lower_full(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps results the same on every machine; under Turkish rules "I" would become
  // a dotless i.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    // ASCII bytes skip the decoder.
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    bool valid;
    char32_t cp;
    pos += sequence_at(bytes, pos, valid, cp);
    if (!valid) return false;
  }
  return true;
}

// Does not check c: a surrogate or a value above U+10FFFF would yield invalid UTF-8. U+00E9
// becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string repair_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A replacement takes three bytes, so one bad byte grows the output by two; the spare room
  // covers four of those before a reallocation.
  out.reserve(bytes.size() + 8);
  for (std::size_t pos = 0; pos < bytes.size();) {
    bool valid;
    char32_t cp;
    const std::size_t len = sequence_at(bytes, pos, valid, cp);
    if (valid) {
      out.append(bytes.substr(pos, len));
    } else {
      append_utf8(out, kReplacement);
    }
    pos += len;
  }
  return out;
}

namespace {

bool shown_as_escape(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  // Tested before the category, as the switch does not list combining marks; shown raw, one would
  // attach to the character before it.
  if (u_hasBinaryProperty(u, UCHAR_GRAPHEME_EXTEND)) return true;
  // The space shares its category with U+00A0, which is escaped, so it must leave before the
  // switch.
  if (c == U' ') return false;
  switch (u_charType(u)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_char(text, pos);
    switch (c) {
      case U'\0':
        out += "\\0";
        // Continues the for loop, not just the switch, so the character is not appended a second
        // time below.
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (shown_as_escape(c)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else if (c == kReplacement) {
      // Encoded anew, since copying the source bytes could carry invalid UTF-8 into the message.
      append_utf8(out, c);  // also stands for an invalid subpart
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
  return out;
}

}  // namespace purrwick
