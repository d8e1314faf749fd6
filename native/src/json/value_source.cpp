// Reading records from an already parsed value: the text reader's messages without positions.
#include <fmt/format.h>

#include "json/source.h"
#include "text/quoted.h"
#include "text/unicode.h"

namespace purrwick::json {

std::string describe_value(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
      return "null";
    case T::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case T::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case T::number_float: {
      Number n{Number::Kind::kFloat};
      n.f = v.get<double>();
      return describe_number(n);
    }
    case T::string:
      return "string " + quote_start(v.get_ref<const std::string&>());
    case T::array:
    case T::binary:
      return "sequence";
    case T::object:
      return "map";
  }
  return "null";
}

Error ValueSource::invalid_type(std::string_view expected) const {
  return fail(fmt::format("invalid type: {}, expected {}", describe_value(*cur_), expected));
}

Result<bool> ValueSource::read_bool() {
  if (cur_->is_boolean()) return cur_->get<bool>();
  return invalid_type("a boolean");
}

Result<std::string> ValueSource::read_string() {
  if (cur_->is_string()) return cur_->get<std::string>();
  return invalid_type("a string");
}

Result<Number> ValueSource::read_number(std::string_view expected) {
  Number n;
  if (cur_->is_number_unsigned()) {
    n.u = cur_->get<std::uint64_t>();
  } else if (cur_->is_number_integer()) {
    const auto i = cur_->get<std::int64_t>();
    if (i >= 0) {
      n.u = static_cast<std::uint64_t>(i);
    } else {
      n.kind = Number::Kind::kNegative;
      n.i = i;
    }
  } else if (cur_->is_number_float()) {
    n.kind = Number::Kind::kFloat;
    n.f = cur_->get<double>();
  } else {
    return invalid_type(expected);
  }
  return n;
}

Result<bool> ValueSource::read_null() { return cur_->is_null(); }

Result<Shape> ValueSource::begin(std::string_view expected, bool accept_object) {
  if (cur_->is_array()) {
    frames_.push_back(Frame{cur_});
    return Shape::kArray;
  }
  if (cur_->is_object() && accept_object) {
    frames_.push_back(Frame{cur_, 0, cur_->cbegin()});
    return Shape::kObject;
  }
  return invalid_type(expected);
}

Result<std::optional<std::string>> ValueSource::next_key() {
  Frame& frame = frames_.back();
  if (frame.member == frame.node->cend()) return std::optional<std::string>{};
  std::optional<std::string> key(frame.member.key());
  cur_ = &frame.member.value();
  ++frame.member;
  return key;
}

Result<bool> ValueSource::next_element() {
  Frame& frame = frames_.back();
  if (frame.index >= frame.node->size()) return false;
  cur_ = &(*frame.node)[frame.index++];
  return true;
}

Status ValueSource::end(Status inner) {
  const Frame frame = frames_.back();
  frames_.pop_back();
  cur_ = frame.node;
  if (!inner) return inner;
  if (frame.node->is_array() && frame.index < frame.node->size()) {
    return fail(fmt::format("invalid length {}, expected fewer elements in array",
                            frame.node->size()));
  }
  return {};
}

}  // namespace purrwick::json
