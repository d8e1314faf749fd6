#include "json/writer.h"

#include <nlohmann/json.hpp>

#include "json/number.h"
#include "text/unicode.h"

namespace purrwick::json {

namespace {

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;  // start of the pending run of bytes written as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, run, text.size() - run);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  if (is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, repair_utf8(text));
  }
  out += '"';
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

void Writer::newline_indent() {
  out_ += '\n';
  out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count++ > 0) out_ += ',';
  if (style_ == Style::kPretty) newline_indent();
}

Writer& Writer::key(std::string_view key) {
  Level& level = levels_.back();
  if (level.count++ > 0) out_ += ',';
  if (style_ == Style::kPretty) newline_indent();
  append_json_string(out_, key);
  out_ += style_ == Style::kPretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

void Writer::open(char bracket, bool object) {
  before_value();
  out_ += bracket;
  levels_.push_back(Level{object});
}

void Writer::close(char bracket) {
  const bool any = levels_.back().count > 0;
  levels_.pop_back();
  if (any && style_ == Style::kPretty) newline_indent();
  out_ += bracket;
}

Writer& Writer::begin_object() {
  open('{', true);
  return *this;
}
Writer& Writer::end_object() {
  close('}');
  return *this;
}
Writer& Writer::begin_array() {
  open('[', false);
  return *this;
}
Writer& Writer::end_array() {
  close(']');
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::value(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::value(double d) {
  before_value();
  append_json_number(out_, d);
  return *this;
}

Writer& Writer::value(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
  return *this;
}

Writer& Writer::value(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
      return null();
    case T::boolean:
      return value(v.get<bool>());
    case T::number_integer:
      return value(v.get<std::int64_t>());
    case T::number_unsigned:
      return value(v.get<std::uint64_t>());
    case T::number_float:
      return value(v.get<double>());
    case T::string:
      return value(std::string_view(v.get_ref<const std::string&>()));
    case T::binary:
      return null();
    case T::array:
      begin_array();
      for (const auto& element : v) value(element);
      return end_array();
    case T::object:
      begin_object();
      for (const auto& [k, member] : v.items()) {
        key(k);
        value(member);
      }
      return end_object();
  }
  return null();
}

}  // namespace purrwick::json
