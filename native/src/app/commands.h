// The command bridge: the one handler the host hands every page call to. It matches the name
// exactly against the command table, decodes the named arguments in the row's order (the first
// that fails answers the call and the body does not run), runs the body and answers with its
// JSON reply or error text. Every command runs on the calling (main) thread, except those
// whose row hands the call to the task runner. A body that throws answers with an error text;
// the state's lock is released as the exception unwinds.
//
// A row is one line of the table in commands.cpp:
//   {"snooze", command(snooze_command, "minutes")},
// where the body's parameters after the context give the argument kinds, in decoding order:
//   CommandResult snooze_command(CommandContext& c, std::optional<std::uint64_t> minutes);
// Kinds: std::string (text), bool, std::int32_t (i32), double (f64), std::optional<std::uint64_t>
// and std::optional<std::string> (absent or null is not given), Config and Snapshot (records),
// std::optional<Config> (absent or null is not given).
// A command that may block for seconds runs on the task runner instead:
//   {"ask", task_command(ask_command)},
//   void ask_command(Services&, CommandCall call, const nlohmann::json& args);
// and decodes its own arguments with command_arg<T>(). A body that answers the call itself,
// perhaps later from a thread of its own, is a CommandRun of its own (`act`):
//   {"act", act_command},
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/services.h"
#include "core/shared.h"
#include "config/config.h"
#include "host/host.h"
#include "json/record.h"
#include "core/snapshot.h"
#include "util/result.h"

namespace purrwick {

// What a body works with besides its arguments.
struct CommandContext {
  Services& app;
  SharedState& state;
  std::string_view window;  // the calling page's window label
};

// A reply as compact JSON text, or the error text the call fails with.
using CommandResult = Result<std::string>;
inline CommandResult reply_null() { return std::string("null"); }
CommandResult reply_bool(bool value);
CommandResult reply_text(std::string_view text);

// Answers one call. Registered with the host as its command handler.
void invoke_handler(Services& app, CommandCall call);

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

// Decodes the argument `key` of a call's argument object as a T, with the bridge's error
// texts (also for a missing required key).
template <class T>
Result<T> command_arg(std::string_view command, const nlohmann::json& args,
                      std::string_view key);

using CommandRun = std::function<void(Services& app, CommandCall& call, const nlohmann::json& args)>;

struct CommandRow {
  std::string_view name;
  CommandRun run;
};

namespace command_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptionalRecord : std::false_type {};
template <>
struct IsOptionalRecord<std::optional<Config>> : std::true_type {};

template <class T>
Result<T> read(const nlohmann::json& value) {
  if constexpr (IsOptionalRecord<T>::value) {
    // An optional record: null is not given.
    if (value.is_null()) return T{};
    auto r = read<typename T::value_type>(value);
    if (!r) return r.failure();
    return T{std::move(r).value()};
  } else if constexpr (std::is_same_v<T, Config>) {
    return config_from_value(value);
  } else if constexpr (std::is_same_v<T, Snapshot>) {
    return snapshot_from_value(value);
  } else {
    return json::from_value<T>(value);
  }
}

SharedHandle state_for(Services& app, CommandCall& call);
void answer(CommandCall& call, CommandResult result);

template <class... A, std::size_t... I>
void run_decoded(Services& app, CommandCall& call, const nlohmann::json& args,
                 CommandResult (*body)(CommandContext&, A...),
                 const std::array<std::string_view, sizeof...(A)>& keys,
                 std::index_sequence<I...>) {
  std::tuple<std::optional<A>...> decoded;
  Error error;
  // Left to right, stopping at the first argument that fails.
  bool ok = ([&] {
    auto r = command_arg<A>(call.name, args, keys[I]);
    if (!r) {
      error = r.failure();
      return false;
    }
    std::get<I>(decoded).emplace(std::move(r).value());
    return true;
  }() && ...);
  if (!ok) {
    call.reply->reject(std::move(error));
    return;
  }
  SharedHandle state = state_for(app, call);
  if (!state) return;
  CommandContext context{app, *state, call.window_label};
  answer(call, body(context, std::move(*std::get<I>(decoded))...));
}

}  // namespace command_detail

template <class T>
Result<T> command_arg(std::string_view command, const nlohmann::json& args,
                      std::string_view key) {
  const nlohmann::json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) value = &*it;
  }
  if (!value) {
    if constexpr (command_detail::IsOptional<T>::value) {
      return T{};
    } else {
      return fail(ErrorCode::InvalidArgs, invalid_args_text(
          command, key, std::string("command ") + std::string(command) + " missing required key " +
                            std::string(key)));
    }
  }
  auto r = command_detail::read<T>(*value);
  if (!r) return fail(ErrorCode::InvalidArgs, invalid_args_text(command, key, r.error()));
  return r;
}

// A row's runner for a body on the calling thread; one key per argument, in decoding order.
template <class... A>
CommandRun command(CommandResult (*body)(CommandContext&, A...),
                   std::conditional_t<true, std::string_view, A>... keys) {
  std::array<std::string_view, sizeof...(A)> names{keys...};
  return [body, names](Services& app, CommandCall& call, const nlohmann::json& args) {
    command_detail::run_decoded(app, call, args, body, names, std::index_sequence_for<A...>{});
  };
}

// A row's runner that hands the whole call to the task runner and returns at once. The body
// runs on a worker with worker_view(app): no main-thread-only services.
CommandRun task_command(void (*body)(Services& app, CommandCall call, const nlohmann::json& args));

}  // namespace purrwick
