#include "app/startup.h"

#include <algorithm>

#include "app/windows.h"
#include "text/unicode.h"

namespace purrwick {

void on_run_event(Services& app, RunEvent& event) {
  switch (event.kind) {
    case RunEvent::Kind::ExitRequested:
      if (!event.exit_code) event.prevent_exit = true;
      return;
    case RunEvent::Kind::WindowClosed:
    case RunEvent::Kind::WindowHidden:
      if (event.label == "note") (void)app.host->emit_to("pet", "note-closed", "null");
      return;
    case RunEvent::Kind::Ready:
    case RunEvent::Kind::Exit:
      return;
  }
}

bool wants_settings_window(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--settings") != args.end();
}

std::string handover_message(const std::vector<std::string>& args) {
  std::string message;
  for (const auto& arg : args) {
    // An argument cannot hold a NUL byte; one that did would split into two, never into
    // "--settings" with something after it.
    message += is_valid_utf8(arg) ? arg : repair_utf8(arg);
    message += '\0';
  }
  return message;
}

Result<std::vector<std::string>> read_handover(std::string_view message) {
  if (message.empty()) return fail("an empty handover");
  if (message.size() > kHandoverBytes) return fail("a handover longer than its limit");
  if (message.back() != '\0') return fail("a handover whose last argument is unfinished");
  if (!is_valid_utf8(message)) return fail("a handover that is not UTF-8 text");
  std::vector<std::string> args;
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t end = message.find('\0', at);
    if (args.size() == kHandoverArguments) return fail("a handover with too many arguments");
    args.emplace_back(message.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

void on_second_start(Services& app, const std::vector<std::string>& args) {
  if (!app.state) return;  // not set up yet: nothing to bring forward
  if (wants_settings_window(args)) open_settings_window(app);
}

}  // namespace purrwick
