/*
 * Matches a page's call to a row of the command table, parses its arguments and runs the row,
 * turning failures into rejected replies. Unknown names, malformed JSON and repeated keys are
 * refused before a row runs. Rows built with command() then decode their arguments, fetch the
 * state and answer before returning, while task_command() posts a copy of the call to the task
 * runner and leaves the answer to a worker. Exceptions are caught in both places, because a
 * worker's body may throw after invoke_handler has returned.
 */
#include "app/commands.h"

#include <exception>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "patrol/act.h"
#include "app/command_bodies.h"
#include "json/source.h"
#include "json/writer.h"
#include "text/quoted.h"
#include "util/diagnostics.h"

namespace purrwick {

namespace {

// Every command the pages may call. One row each; a new command adds its line here.
const std::vector<CommandRow>& command_table() {
  // Built once, on first use, and not changed afterwards: the index in find_command points into
  // this vector, so adding rows later could leave its pointers dangling.
  static const std::vector<CommandRow> rows = {
      {"act", act_command},
      {"ask", task_command(ask_command)},
      {"jslog", command(jslog_command, "msg")},
      {"status", command(status_command)},
      {"snooze", command(snooze_command, "minutes")},
      {"cursor", command(cursor_command)},
      {"add_note", command(add_note_command, "text")},
      {"quit_app", command(quit_app_command)},
      {"open_note", command(open_note_command, "x", "y")},
      {"size_note", command(size_note_command, "height")},
      {"demo_note", command(demo_note_command, "action", "text")},
      {"open_link", command(open_link_command, "which")},
      {"get_config", command(get_config_command)},
      {"set_hitbox", command(set_hitbox_command, "x", "y", "w", "h")},
      {"close_note", command(close_note_command)},
      {"list_notes", command(list_notes_command)},
      {"save_config", command(save_config_command, "cfg", "base")},
      {"input_state", command(input_state_command)},
      {"delete_note", command(delete_note_command, "at", "text")},
      {"app_version", command(app_version_command)},
      {"promo_intro", command(promo_intro_command)},
      {"stop_session", command(stop_session_command)},
      {"preview_bust", command(preview_bust_command)},
      {"cancel_snooze", command(cancel_snooze_command)},
      {"start_session", command(start_session_command, "minutes")},
      {"autostart_get", command(autostart_get_command)},
      {"autostart_set", command(autostart_set_command, "on")},
      {"open_settings", command(open_settings_command)},
      {"memory_by_app", command(memory_by_app_command)},
      {"preview_state", command(preview_state_command, "name")},
      {"greeting_name", command(greeting_name_command)},
      {"latest_version", command(latest_version_command)},
      {"set_cat_visible", command(set_cat_visible_command, "visible")},
  };
  return rows;
}

const CommandRow* find_command(std::string_view name) {
  // The keys are views of the rows' names and the values are pointers to the rows, so nothing is
  // copied. emplace keeps the first entry, so of two rows with the same name only the earlier one
  // could be reached.
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandRow*> map;
    for (const CommandRow& row : command_table()) map.emplace(row.name, &row);
    return map;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

std::string failure_text(std::string_view command, const char* what) {
  return fmt::format("command {} failed: {}", command, what);
}

}  // namespace

CommandResult reply_bool(bool value) { return std::string(value ? "true" : "false"); }

CommandResult reply_text(std::string_view text) { return json::json_string(text); }

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

namespace command_detail {

// A null result means the call has already been rejected here, so the caller just returns and must
// not answer again.
SharedHandle state_for(Services& app, CommandCall& call) {
  SharedHandle state = shared_state(app);
  if (!state) call.reply->reject(fmt::format("command {} failed: not started yet", call.name));
  return state;
}

void answer(CommandCall& call, CommandResult result) {
  if (result) {
    call.reply->resolve(std::move(result).value());
  } else {
    call.reply->reject(result.failure());
  }
}

}  // namespace command_detail

void invoke_handler(Services& app, CommandCall call) {
  // Without a reply there is nowhere to send a result, so the command does not run at all, not
  // even for its side effects.
  if (!call.reply) return;
  const CommandRow* row = find_command(call.name);
  if (!row) {
    call.reply->reject(
        fail(ErrorCode::NotFound, fmt::format("Command {} not found", text_start(call.name))));
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  // An empty argument text counts as an empty object. A call of snooze without arguments thus runs
  // with no minutes given, while one of jslog fails on its missing required key.
  if (!call.args_json.empty()) {
    std::vector<json::TextSource::RepeatedKey> repeats;
    auto parsed = json::parse_json(call.args_json, &repeats);
    if (!parsed) {
      call.reply->reject(fail(ErrorCode::InvalidArgs,
                              fmt::format("invalid args for command `{}`: {}", call.name,
                                          parsed.error())));
      return;
    }
    // A record argument's reader refuses a repeated key; the parsed value has kept only one.
    if (!repeats.empty()) {
      // Only the first repeat is named in the error. For snooze, {"minutes":5,"minutes":9} is
      // refused, so neither value silently wins.
      call.reply->reject(fail(ErrorCode::InvalidArgs,
                              invalid_args_text(call.name, repeats[0].member,
                                                fmt::format("duplicate field `{}`",
                                                            repeats[0].key))));
      return;
    }
    args = std::move(parsed).value();
  }
  // A body that throws answers with an error instead of ending the process; every lock it
  // held was released while the exception unwound.
  auto reply = call.reply;
  // The row receives the call by mutable reference and may move out of it, so the catch blocks use
  // copies of the reply and the name taken beforehand.
  std::string name = call.name;
  try {
    row->run(app, call, args);
  } catch (const std::exception& e) {
    reply->reject(failure_text(name, e.what()));
  } catch (...) {
    // Something thrown that is not a std::exception has no what() to pass on, so the page gets a
    // fixed text and the command's name goes to the diagnostics.
    diagnose_caught("the command " + name);
    reply->reject(failure_text(name, "unexpected error"));
  }
}

CommandRun task_command(void (*body)(Services& app, CommandCall call, const nlohmann::json& args)) {
  return [body](Services& app, CommandCall& call, const nlohmann::json& args) {
    // Checked on the calling thread, so that a call that can never be queued is rejected at once
    // and the page is not left waiting.
    if (!app.tasks) {
      call.reply->reject(fmt::format("command {} failed: no task runner", call.name));
      return;
    }
    // The job owns copies of the call and the arguments, because the references belong to
    // invoke_handler, which may have returned before the worker starts. The worker's view of the
    // services is also made here, on the calling thread. The lambda is mutable so that the body
    // can take that view by non-const reference and the call by move.
    app.tasks->post([worker = worker_view(app), body, call, args]() mutable {
      auto reply = call.reply;
      // Like the reply, the name has to be copied before the call is moved into the body, or the
      // catch blocks could find it empty.
      std::string name = call.name;
      try {
        body(worker, std::move(call), args);
      } catch (const std::exception& e) {
        reply->reject(failure_text(name, e.what()));
      } catch (...) {
        diagnose_caught("the command " + name);
        reply->reject(failure_text(name, "unexpected error"));
      }
    });
  };
}

}  // namespace purrwick
