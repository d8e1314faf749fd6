// The settings window's helper commands: opening it, quitting, the built-in links, the version
// and the update check's answer, memory by application, and starting at login.
#include "app/command_bodies.h"
#include "app/windows.h"
#include "build_settings.h"
#include "assistant/memory_report.h"
#include "core/actions.h"
#include "online/latest_version.h"

namespace purrwick {

// Matching is exact and case-sensitive, so "Site" finds nothing. An unknown name gives no value,
// which open_link_command answers by opening nothing.
std::optional<std::string> builtin_link(std::string_view which) {
  if (which == "site") return std::string(build_settings::kLinkSite);
  if (which == "instagram") return std::string(build_settings::kLinkInstagram);
  if (which == "repo") return std::string(build_settings::kLinkRepo);
  return std::nullopt;
}

CommandResult open_settings_command(CommandContext& c) {
  // The result is dropped: the reply is null even when no thread could be started and no window
  // will open.
  defer_to_main(c.app, [](Services& app) { open_settings_window(app); });
  return reply_null();
}

CommandResult quit_app_command(CommandContext& c) {
  exit_app(c.app);
  return reply_null();
}

CommandResult open_link_command(CommandContext& c, std::string which) {
  auto link = builtin_link(which);
  if (link && c.app.url_opener) (void)c.app.url_opener->open(*link);
  return reply_null();
}

CommandResult app_version_command(CommandContext& c) { return reply_text(c.app.version); }

CommandResult latest_version_command(CommandContext& c) {
  std::optional<LatestVersion> latest;
  {
    auto s = c.state.lock();
    // Copied under the lock so that the JSON is built after it is released. With no answer stored
    // yet, the reply is the JSON text null.
    latest = s->latest;
  }
  return latest ? latest_version_json(*latest) : std::string("null");
}

CommandResult memory_by_app_command(CommandContext& c) {
  MemoryReport report;
  // Without a machine the default-constructed report is still turned into JSON, so the page gets
  // an answer of the same kind.
  if (c.app.machine) report = memory_report(*c.app.machine, 8);
  return memory_report_json(report);
}

CommandResult autostart_get_command(CommandContext& c) {
  return reply_bool(c.app.autostart && c.app.autostart->enabled());
}

CommandResult autostart_set_command(CommandContext& c, bool on) {
  if (!c.app.autostart) return fail(std::string("starting at login is not available"));
  // Empty means off: set receives a program path only when `on` is true, and a path that cannot be
  // found ends the command before anything is changed.
  std::optional<std::string> program;
  if (on) {
    auto path = c.app.autostart->program_path();
    if (!path) return fail(path.error());
    program = std::move(path).value();
  }
  if (auto set = c.app.autostart->set(program); !set) return fail(set.error());
  // Read back rather than echoing `on`, so the page shows the state that really took hold.
  return reply_bool(c.app.autostart->enabled());
}

}  // namespace purrwick
