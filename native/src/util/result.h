// A value or an error: the shape every fallible operation returns, so that nothing is thrown
// across module or page boundaries.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace purrwick {

// What kind of failure, for the few callers that act on it (a page that sees "does not fit"
// waits for the window's next size; one that sees "not found" stops asking). Callers compare
// codes, never the wording of the message, which is for people and may change.
enum class ErrorCode {
  None,         // a failure that no caller tells apart
  NotFound,     // no such command (or thing asked for)
  InvalidArgs,  // the arguments were missing, of the wrong kind or out of range
  DoesNotFit,   // what was asked for does not fit the window it was meant for
};

// The code as the pages see it: "" for None, else a lower-case name ("not_found").
constexpr std::string_view error_code_name(ErrorCode code) {
  switch (code) {
    case ErrorCode::None: return "";
    case ErrorCode::NotFound: return "not_found";
    case ErrorCode::InvalidArgs: return "invalid_args";
    case ErrorCode::DoesNotFit: return "does_not_fit";
  }
  return "";
}

struct Error {
  std::string message;
  ErrorCode code = ErrorCode::None;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The failure: its text, its code, or both to pass on.
  const std::string& error() const { return failure().message; }
  ErrorCode error_code() const { return failure().code; }
  const Error& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success without a value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.message; }
  ErrorCode error_code() const { return error_.code; }
  const Error& failure() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

inline Error fail(std::string message) { return Error{std::move(message)}; }
inline Error fail(ErrorCode code, std::string message) {
  return Error{std::move(message), code};
}

}  // namespace purrwick
