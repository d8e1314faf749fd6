// Where a record reader takes its JSON values from: JSON text (strict, with the reader's
// messages ending in " at line L column C") or an already parsed nlohmann::json value (the
// same messages without a position). Records are read through this interface by
// json/record.h; most code never calls a Source directly but uses
// json::from_text<T>(text) / json::from_value<T>(value) there, or parse_json below.
//
// Messages follow one pattern: "invalid type: <found>, expected <what>",
// "invalid value: <found>, expected <what>", "missing field `k`", "duplicate field `k`",
// "invalid length N, expected <what>", and the syntax messages of the text reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace purrwick::json {

// A JSON number as read: a non-negative integer, a negative integer, or floating point
// (anything with a fraction or exponent, -0, and integers beyond the 64-bit ranges).
struct Number {
  enum class Kind { kUnsigned, kNegative, kFloat };
  Kind kind = Kind::kUnsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// How a found value is named in messages: "integer `5`", "floating point `2.5`", ...
std::string describe_number(const Number& n);

enum class Shape { kObject, kArray };

class Source {
 public:
  virtual ~Source() = default;

  // Scalars: each reads one value; a value of another type is an "invalid type" error
  // naming `expected`.
  virtual Result<bool> read_bool() = 0;
  virtual Result<std::string> read_string() = 0;
  virtual Result<Number> read_number(std::string_view expected) = 0;
  // True (and consumed) when the next value is null; otherwise nothing is consumed.
  virtual Result<bool> read_null() = 0;
  // Reads one value of any kind and discards it.
  virtual Status skip() = 0;

  // Opens a list (`accept_object` false) or a record (an object or an array).
  virtual Result<Shape> begin(std::string_view expected, bool accept_object) = 0;
  // Inside an object: the next key, or none at its end. The caller then calls
  // begin_member_value() and reads or skips the value.
  virtual Result<std::optional<std::string>> next_key() = 0;
  virtual Status begin_member_value() = 0;
  // Inside an array: whether another element follows (positioned on it).
  virtual Result<bool> next_element() = 0;
  // Closes the innermost list or record; `inner` is the outcome of reading its contents.
  virtual Status end(Status inner) = 0;

  // An error about the value just read (positioned here).
  virtual Error fail_here(std::string message) = 0;
  // An error about the record being read (positioned where that record ends).
  virtual Error fail_deferred(std::string message) = 0;
};

// The strict JSON text reader. Only space, tab, LF and CR count as white space; the text is
// expected to be UTF-8.
class TextSource final : public Source {
 public:
  explicit TextSource(std::string_view text) : s_(text) {}

  Result<bool> read_bool() override;
  Result<std::string> read_string() override;
  Result<Number> read_number(std::string_view expected) override;
  Result<bool> read_null() override;
  Status skip() override;
  Result<Shape> begin(std::string_view expected, bool accept_object) override;
  Result<std::optional<std::string>> next_key() override;
  Status begin_member_value() override;
  Result<bool> next_element() override;
  Status end(Status inner) override;
  Error fail_here(std::string message) override;
  Error fail_deferred(std::string message) override;

  // After the value: only white space may follow.
  Status finish();
  // One untyped value (nesting limited to 127 levels; a repeated key keeps the last value).
  Result<nlohmann::json> read_any();
  // Where read_any() notes each key repeated inside a member of the outermost object, for the
  // readers of records, which refuse them.
  struct RepeatedKey {
    std::string member;  // the outermost object's member the repeat is in
    std::string key;
  };
  void note_repeats(std::vector<RepeatedKey>* repeats) { repeats_ = repeats; }

 private:
  struct Frame {
    Shape shape;
    bool first = true;
  };

  int peek_ws();  // skips white space; the next byte or -1 at the end
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  Error error_at(std::size_t index, std::string_view message) const;
  Error err(std::string_view message) const { return error_at(i_, message); }
  Error peek_err(std::string_view message) const;
  Status ident(std::string_view rest);
  Result<Number> parse_number(bool positive, std::size_t start);
  Result<double> float_of(std::size_t start, bool positive);
  void skip_to_special();  // to the next quote, backslash or control byte of a string
  Result<std::string> parse_str();
  Status parse_escape(std::string& out);
  Status ignore_str();
  Status ignore_number();
  Result<std::uint16_t> hex4();
  Error invalid_type(std::string_view expected);
  Status enter(Shape shape);
  Status end_seq();
  Status end_map();

  std::string_view s_;
  std::size_t i_ = 0;
  int remaining_depth_ = 128;
  std::vector<Frame> frames_;
  bool deferred_ = false;
  std::vector<RepeatedKey>* repeats_ = nullptr;
  std::string member_;  // the outermost object's member being read
};

// Reading from a parsed value: members in the value's key order, no positions.
class ValueSource final : public Source {
 public:
  explicit ValueSource(const nlohmann::json& root) : cur_(&root) {}

  Result<bool> read_bool() override;
  Result<std::string> read_string() override;
  Result<Number> read_number(std::string_view expected) override;
  Result<bool> read_null() override;
  Status skip() override { return {}; }
  Result<Shape> begin(std::string_view expected, bool accept_object) override;
  Result<std::optional<std::string>> next_key() override;
  Status begin_member_value() override { return {}; }
  Result<bool> next_element() override;
  Status end(Status inner) override;
  Error fail_here(std::string message) override { return fail(std::move(message)); }
  Error fail_deferred(std::string message) override { return fail(std::move(message)); }

 private:
  struct Frame {
    const nlohmann::json* node;
    std::size_t index = 0;
    nlohmann::json::const_iterator member;
  };
  Error invalid_type(std::string_view expected) const;

  const nlohmann::json* cur_;
  std::vector<Frame> frames_;
};

// How a held value is named in messages ("null", "boolean `true`", "string \"x\"", ...).
std::string describe_value(const nlohmann::json& value);

// Parses JSON text into a held value with the text reader's rules and messages, for example
// command arguments before their fields are decoded. A key repeated inside a member's value
// keeps its last value there; with `repeats`, each is noted, in text order.
Result<nlohmann::json> parse_json(std::string_view text,
                                  std::vector<TextSource::RepeatedKey>* repeats = nullptr);

}  // namespace purrwick::json
