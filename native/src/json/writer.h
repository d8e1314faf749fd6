// Writing JSON text in the program's forms: compact (no white space) or pretty (two spaces per
// level, "[]" and "{}" for empty lists and objects, no line break at the end).
//
// Usage:
//   json::Writer w;                      // or json::Writer w(json::Style::kPretty);
//   w.begin_object();
//   w.key("acted").value(true);
//   w.key("reason").value("closed the window");
//   w.key("center").value(std::optional<double>{});   // null
//   w.end_object();
//   std::string text = w.take();         // {"acted":true,"reason":"closed the window",...}
//
// Numbers: integers in decimal, doubles by json_number (json/number.h), so 1.0 stays "1.0"
// and a non-finite value becomes null. Texts: only `"`, `\` and U+0000..U+001F are escaped
// (\b \f \n \r \t, else \u00xx in lower case); everything else is written as itself in UTF-8
// (invalid UTF-8 is repaired to U+FFFD so the output is always valid JSON).
//
// Records declared with a field table (json/record.h) are written with write_value / to_json.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace purrwick::json {

enum class Style { kCompact, kPretty };

// Appends `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);
std::string json_string(std::string_view text);

class Writer {
 public:
  explicit Writer(Style style = Style::kCompact) : style_(style) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view key);

  Writer& null();
  Writer& value(bool b);
  Writer& value(double d);
  Writer& value(std::string_view text);
  Writer& value(const char* text) { return value(std::string_view(text)); }
  Writer& value(const std::string& text) { return value(std::string_view(text)); }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Writer& value(T n) {
    before_value();
    out_ += std::to_string(n);
    return *this;
  }
  template <class T>
  Writer& value(const std::optional<T>& v) {
    return v ? value(*v) : null();
  }
  // Any held JSON value, with this writer's number forms (objects in their stored key order).
  Writer& value(const nlohmann::json& v);
  // A value that is already JSON text in compact form.
  Writer& raw(std::string_view json_text);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  struct Level {
    bool object;
    std::size_t count = 0;
  };
  void before_value();
  void open(char bracket, bool object);
  void close(char bracket);
  void newline_indent();

  Style style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace purrwick::json
