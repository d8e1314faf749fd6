// Records with a fixed JSON mapping, declared once as a field table and then read (object and
// positional form, from text or from a parsed value) and written (compact or pretty).
//
// Usage:
//   struct Snapshot { std::int64_t hwnd = 0; std::uint32_t pid = 0; std::string proc, title, url; };
//   template <> struct json::RecordTraits<Snapshot> {
//     static constexpr std::string_view name = "Snapshot";   // "struct Snapshot" in messages
//     static constexpr auto fields = std::to_array({
//         json::field<&Snapshot::hwnd>("hwnd", json::kRequired),
//         json::field<&Snapshot::pid>("pid", json::kRequired), ...});
//   };
//   Result<Snapshot> s = json::from_value<Snapshot>(args["target"]);
//   Result<Snapshot> t = json::from_text<Snapshot>(R"({"hwnd":1,...})");  // " at line L column C"
//   std::string text = json::to_json(snapshot);                            // compact, in field order
//   json::Writer w; w.begin_object(); w.key("target"); json::write_value(w, snapshot); ...
//
// Field types: bool, std::string, std::uint64_t ("u64"), std::uint32_t ("u32"),
// std::int64_t ("i64"), std::int32_t ("i32"), double ("f64"), std::vector<T> ("a sequence"),
// std::optional<T> (null means none; absent keys keep the member's default), and records.
// Rules: in the object form keys match exactly, unknown keys are skipped, a repeated known key
// is "duplicate field", and after the object the first absent required key in table order is
// "missing field"; the positional form lists the values in table order, trailing defaulted
// ones may be left out. A defaulted field takes the value of the member's initialiser.
// Scalars can also be read alone: json::read_value(source, x) with a Source of json/source.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "json/source.h"
#include "json/writer.h"
#include "util/result.h"

namespace purrwick::json {

enum Presence { kRequired, kDefaulted };

template <class R>
struct Field {
  std::string_view key;
  bool required;
  bool written;  // false: read but never written
  Status (*read)(Source&, R&);
  void (*write)(Writer&, const R&);
};

// Specialise with `name` and `fields` (an array of Field<R>).
template <class R>
struct RecordTraits;

template <class T>
concept IsRecord = requires {
  RecordTraits<T>::name;
  RecordTraits<T>::fields;
};

template <class T>
Status read_value(Source& source, T& out);
template <class T>
void write_value(Writer& writer, const T& value);

namespace detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
}

template <class T>
Status read_integer(Source& source, T& out) {
  constexpr std::string_view kName = int_name<T>();
  auto n = source.read_number(kName);
  if (!n) return fail(n.error());
  switch (n->kind) {
    case Number::Kind::kUnsigned:
      if (n->u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(n->u);
        return {};
      }
      return source.fail_here(fmt::format("invalid value: integer `{}`, expected {}", n->u, kName));
    case Number::Kind::kNegative:
      if constexpr (std::is_signed_v<T>) {
        if (n->i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          out = static_cast<T>(n->i);
          return {};
        }
      }
      return source.fail_here(fmt::format("invalid value: integer `{}`, expected {}", n->i, kName));
    case Number::Kind::kFloat:
      break;
  }
  return source.fail_here(fmt::format("invalid type: {}, expected {}", describe_number(*n), kName));
}

inline Status read_double(Source& source, double& out) {
  auto n = source.read_number("f64");
  if (!n) return fail(n.error());
  switch (n->kind) {
    case Number::Kind::kUnsigned:
      out = static_cast<double>(n->u);
      break;
    case Number::Kind::kNegative:
      out = static_cast<double>(n->i);
      break;
    case Number::Kind::kFloat:
      out = n->f;
  }
  return {};
}

template <class R>
Status read_record_members(Source& source, Shape shape, R& out) {
  constexpr auto& fields = RecordTraits<R>::fields;
  constexpr std::size_t kCount = std::size(fields);
  if (shape == Shape::kArray) {
    for (std::size_t i = 0; i < kCount; ++i) {
      auto more = source.next_element();
      if (!more) return fail(more.error());
      if (!*more) {
        if (!fields[i].required) return {};
        return source.fail_deferred(fmt::format("invalid length {}, expected struct {} with {} elements",
                                                i, RecordTraits<R>::name, kCount));
      }
      if (auto st = fields[i].read(source, out); !st) return st;
    }
    return {};
  }
  std::array<bool, kCount> seen{};
  while (true) {
    auto key = source.next_key();
    if (!key) return fail(key.error());
    if (!*key) break;
    std::size_t index = kCount;
    for (std::size_t i = 0; i < kCount; ++i) {
      if (fields[i].key == **key) {
        index = i;
        break;
      }
    }
    if (index < kCount && seen[index]) {
      return source.fail_deferred(fmt::format("duplicate field `{}`", fields[index].key));
    }
    if (auto st = source.begin_member_value(); !st) return st;
    if (index == kCount) {
      if (auto st = source.skip(); !st) return st;
      continue;
    }
    seen[index] = true;
    if (auto st = fields[index].read(source, out); !st) return st;
  }
  for (std::size_t i = 0; i < kCount; ++i) {
    if (fields[i].required && !seen[i]) {
      return source.fail_deferred(fmt::format("missing field `{}`", fields[i].key));
    }
  }
  return {};
}

template <class R>
Status read_record(Source& source, R& out) {
  const std::string expected = fmt::format("struct {}", RecordTraits<R>::name);
  auto shape = source.begin(expected, true);
  if (!shape) return fail(shape.error());
  R record{};
  Status inner = read_record_members(source, *shape, record);
  if (auto st = source.end(std::move(inner)); !st) return st;
  out = std::move(record);
  return {};
}

template <class R>
void write_record(Writer& writer, const R& record) {
  writer.begin_object();
  for (const auto& f : RecordTraits<R>::fields) {
    if (!f.written) continue;
    writer.key(f.key);
    f.write(writer, record);
  }
  writer.end_object();
}

}  // namespace detail

// A field of the table: field<&Record::member>("key", kRequired or kDefaulted).
template <auto Member>
constexpr Field<typename detail::MemberOf<decltype(Member)>::Class> field(std::string_view key,
                                                                         Presence presence) {
  using C = typename detail::MemberOf<decltype(Member)>::Class;
  return Field<C>{key, presence == kRequired, true,
                  [](Source& s, C& r) -> Status { return read_value(s, r.*Member); },
                  [](Writer& w, const C& r) { write_value(w, r.*Member); }};
}

// A field that is read but never written.
template <auto Member>
constexpr Field<typename detail::MemberOf<decltype(Member)>::Class> read_only_field(
    std::string_view key, Presence presence) {
  auto f = field<Member>(key, presence);
  f.written = false;
  return f;
}

template <class T>
Status read_value(Source& source, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    auto b = source.read_bool();
    if (!b) return fail(b.error());
    out = *b;
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    auto s = source.read_string();
    if (!s) return fail(s.error());
    out = std::move(*s);
    return {};
  } else if constexpr (std::is_same_v<T, double>) {
    return detail::read_double(source, out);
  } else if constexpr (std::is_integral_v<T>) {
    return detail::read_integer(source, out);
  } else if constexpr (detail::IsOptional<T>::value) {
    auto null = source.read_null();
    if (!null) return fail(null.error());
    if (*null) {
      out.reset();
      return {};
    }
    typename T::value_type value{};
    if (auto st = read_value(source, value); !st) return st;
    out = std::move(value);
    return {};
  } else if constexpr (detail::IsVector<T>::value) {
    auto shape = source.begin("a sequence", false);
    if (!shape) return fail(shape.error());
    T list;
    Status inner;
    while (true) {
      auto more = source.next_element();
      if (!more) {
        inner = fail(more.error());
        break;
      }
      if (!*more) break;
      typename T::value_type element{};
      if (inner = read_value(source, element); !inner) break;
      list.push_back(std::move(element));
    }
    if (auto st = source.end(std::move(inner)); !st) return st;
    out = std::move(list);
    return {};
  } else {
    static_assert(IsRecord<T>, "no JSON mapping for this type");
    return detail::read_record(source, out);
  }
}

template <class T>
void write_value(Writer& writer, const T& value) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
                std::is_arithmetic_v<T>) {
    writer.value(value);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (value) {
      write_value(writer, *value);
    } else {
      writer.null();
    }
  } else if constexpr (detail::IsVector<T>::value) {
    writer.begin_array();
    for (const auto& element : value) write_value(writer, element);
    writer.end_array();
  } else {
    static_assert(IsRecord<T>, "no JSON mapping for this type");
    detail::write_record(writer, value);
  }
}

// Reads a whole JSON text as a T: exactly one value with only white space around it.
template <class T>
Result<T> from_text(std::string_view text) {
  TextSource source(text);
  T out{};
  if (auto st = read_value(source, out); !st) return fail(st.error());
  if (auto st = source.finish(); !st) return fail(st.error());
  return out;
}

// Reads a parsed value as a T.
template <class T>
Result<T> from_value(const nlohmann::json& value) {
  ValueSource source(value);
  T out{};
  if (auto st = read_value(source, out); !st) return fail(st.error());
  return out;
}

template <class T>
std::string to_json(const T& value, Style style = Style::kCompact) {
  Writer writer(style);
  write_value(writer, value);
  return writer.take();
}

}  // namespace purrwick::json
